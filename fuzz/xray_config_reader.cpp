// Feeds arbitrary text to the configuration reader: as JSON text read into the configuration model,
// and as the base64 form stored configurations use. Whatever the model accepts must write a text
// that reads back and writes the very same text again.
#include "core/config/StoredConfigRecords.h"
#include "core/config/XrayConfig.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void readWriteReadAgain(const vornak::Json& value) {
    auto config = vornak::XrayConfig::fromJson(value);
    if (!config) return;
    const std::string text = vornak::dumpJson(config->toJson());
    auto reparsed = vornak::parseJson(std::string_view(text));
    if (!reparsed) __builtin_trap();
    auto again = vornak::XrayConfig::fromJson(*reparsed);
    if (!again) __builtin_trap();
    if (vornak::dumpJson(again->toJson()) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto parsed = vornak::parseJson(text)) readWriteReadAgain(*parsed);
    if (auto decoded = vornak::decodeBase64Json(QString::fromLatin1(text.data(), qsizetype(text.size()))))
        readWriteReadAgain(*decoded);
    return 0;
}
