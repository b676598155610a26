#include "core/bridge/LibXraySizeLimit.h"

namespace vornak {

bool exceedsLibXrayTextLimit(QStringView text) {
    if (text.size() > libXrayTextLimitBytes) return true;
    qint64 bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;  // the rest of the BMP, and unpaired surrogates
        }
        if (bytes > libXrayTextLimitBytes) return true;
    }
    return false;
}

bool exceedsLibXrayTextLimit(std::string_view utf8) { return static_cast<qint64>(utf8.size()) > libXrayTextLimitBytes; }

namespace {
Expected<void, LibXrayError> sizeError(const QString& what) {
    return unexpected(LibXrayError{LibXrayErrorKind::format,
                                   QStringLiteral("libXray invoke ") + what + QStringLiteral(" exceeds the ") +
                                       QString::number(libXrayTextLimitBytes / (1024 * 1024)) +
                                       QStringLiteral(" MiB size limit")});
}
}  // namespace

Expected<void, LibXrayError> checkLibXrayTextSize(QStringView text, const QString& what) {
    if (exceedsLibXrayTextLimit(text)) return sizeError(what);
    return {};
}

Expected<void, LibXrayError> checkLibXrayTextSize(std::string_view utf8, const QString& what) {
    if (exceedsLibXrayTextLimit(utf8)) return sizeError(what);
    return {};
}

}  // namespace vornak
