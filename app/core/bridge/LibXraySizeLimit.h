#pragma once
// Both directions of a core-library call are bounded at 16 MiB of UTF-8, inclusive.
#include "common/Expected.h"
#include "core/bridge/LibXrayError.h"

#include <QStringView>
#include <string_view>

namespace vornak {

inline constexpr qint64 libXrayTextLimitBytes = 16 * 1024 * 1024;

// Counts the UTF-8 bytes the text would take (an unpaired surrogate counts 3) without encoding it,
// and stops at the first byte past the limit.
bool exceedsLibXrayTextLimit(QStringView text);
// The same test for text that is already UTF-8.
bool exceedsLibXrayTextLimit(std::string_view utf8);

// Fails with "libXray invoke <what> exceeds the 16 MiB size limit" when the text is over the limit.
Expected<void, LibXrayError> checkLibXrayTextSize(QStringView text, const QString& what);
Expected<void, LibXrayError> checkLibXrayTextSize(std::string_view utf8, const QString& what);

}  // namespace vornak
