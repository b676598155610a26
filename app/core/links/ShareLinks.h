#pragma once
// What a user or a subscription hands the client, classified and cleaned: a full configuration or
// outbound JSON, or share links (plain, or as one base64 body). Share links are only cleaned, split
// one per line, and legacy VMess links rewritten into the URI form; the core library converts them.
#include <QString>
#include <QStringList>
#include <optional>

namespace vornak {

// Share-link schemes, lower case, in this order.
const QStringList& shareLinkSchemes();

enum class ProfileInputKind { shareLinks, xrayJson };

struct ClassifiedProfileInput {
    ProfileInputKind kind = ProfileInputKind::shareLinks;
    // xrayJson: the trimmed input; shareLinks: the normalised links joined by "\n".
    QString text;
};

// Nothing when the text is empty after trimming or holds nothing usable.
std::optional<ClassifiedProfileInput> classifyProfileInput(const QString& text);

// Line ends unified; blanks and tabs directly before "<scheme>://" become line breaks.
QStringList splitShareLinkLines(const QString& text);
// The lower-cased text before the first "://" of the trimmed line (any scheme, not only ours).
std::optional<QString> shareLinkScheme(const QString& line);
bool looksLikeShareLinks(const QString& text);
// The decoded text when `text` is base64 of share links; else nothing.
std::optional<QString> decodeShareLinksBody(const QString& text);
// Share-link lines trimmed, foreign lines dropped, legacy VMess rewritten; joined by "\n".
QString normaliseShareLinks(const QString& text);
// A legacy "vmess://<base64 JSON>" link in the URI form; nothing when the line is not such a link
// or its fields are unusable.
std::optional<QString> parseVmessLink(const QString& line);
// Standard or URL-safe base64 (padding optional, white space ignored) of UTF-8 text.
std::optional<QString> decodeBase64Text(const QString& text);

// The trimmed, decoded text after the first "#"; empty when there is none.
QString shareLinkRemark(const QString& link);
// Percent-decoding that accepts raw non-ASCII mixed in and leaves "+" alone; nothing when the text
// cannot be decoded.
std::optional<QString> decodeRemarkText(const QString& text);

// Percent-encoding of a URI component and of a query value.
QString encodeUriComponent(const QString& text);
QString encodeQueryValue(const QString& text);

}  // namespace vornak
