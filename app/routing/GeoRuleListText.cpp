#include "routing/GeoRuleListText.h"

#include <QHostAddress>

#include <array>

namespace vornak {
namespace {

QString lineText(const QString& message, std::optional<int> line) {
    QString out = QStringLiteral("GeoListFormatException: ") + message;
    if (line) out += QStringLiteral(", строка %1").arg(*line);
    return out;
}

[[noreturn]] void fail(const char* message, int line) {
    throw GeoListFormatException(QString::fromUtf8(message), line);
}

bool isLowerAlnum(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

template <typename Allowed>
bool allOf(QStringView text, Allowed&& allowed) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (!allowed(c)) return false;
    return true;
}

bool isAttributeChar(QChar c) {
    return isLowerAlnum(c) || c == QLatin1Char('!') || c == QLatin1Char('.') || c == QLatin1Char('_') ||
           c == QLatin1Char('-');
}

// ^[a-z0-9!._-]+$
bool isAttributeName(QStringView text) { return allOf(text, isAttributeChar); }

// ^[A-Za-z0-9!._-]+$
bool isListName(QStringView text) {
    return allOf(text, [](QChar c) { return isAttributeChar(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); });
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QList<QStringView> splitAtBlanks(QStringView text) {
    QList<QStringView> tokens;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isBlank(text[i]);
        if (blank && start >= 0) {
            tokens << text.mid(start, i - start);
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return tokens;
}

}  // namespace

GeoListFormatException::GeoListFormatException(QString message_, std::optional<int> line_)
    : std::runtime_error(lineText(message_, line_).toStdString()), message(std::move(message_)), line(line_) {}

QString GeoListFormatException::toText() const { return lineText(message, line); }

bool isHostValueAnyCase(QStringView text, bool* capitals) {
    // 1: a lower-case letter, digit, "_" or "-"; 2: a dot; 3: a capital; 0: anything else.
    static constexpr auto kinds = [] {
        std::array<quint8, 128> out{};
        for (int c = 0; c < 128; ++c) {
            const bool name = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            out[std::size_t(c)] = name ? 1 : c == '.' ? 2 : (c >= 'A' && c <= 'Z') ? 3 : 0;
        }
        return out;
    }();
    if (text.isEmpty()) return false;
    // Starting or ending with a dot is a dot next to the name's edge, counted as a dot beside one.
    quint8 previous = 2;
    bool bad = false, upper = false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        const quint8 kind = c < 128 ? kinds[c] : 0;
        bad |= kind == 0 || (kind == 2 && previous == 2);
        upper |= kind == 3;
        previous = kind;
    }
    if (capitals) *capitals = upper;
    return !bad && previous != 2;
}

std::optional<QString> normaliseHostValue(QStringView text) {
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (text.size() > 253 || !isHostValueAnyCase(text)) return std::nullopt;
    QString value = text.toString();
    for (QChar& c : value)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    return value;
}

GeoRuleListLine parseRuleListLine(const QString& line, int lineNumber) {
    QStringView text(line);
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0) text = text.left(hash);
    text = text.trimmed();
    if (text.isEmpty()) return {};
    for (QChar c : text)
        if (c != QLatin1Char('\t') && (c < QLatin1Char(' ') || c > QLatin1Char('~')))
            fail("не-ASCII символ", lineNumber);

    const QList<QStringView> tokens = splitAtBlanks(text);
    QStringList attributes, negated, affiliations;
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const QStringView token = tokens[i];
        if (token.startsWith(QLatin1Char('&'))) {
            // A name a list could have; anything else names no list and changes nothing.
            if (isListName(token.mid(1))) affiliations << token.mid(1).toString().toLower();
            continue;
        }
        const bool isNegated = token.startsWith(QLatin1String("@-")) && token.size() > 2;
        if (!isNegated && !(token.startsWith(QLatin1Char('@')) && token.size() > 1))
            fail("непонятная строка", lineNumber);
        const QString name = token.mid(isNegated ? 2 : 1).toString().toLower();
        if (!isAttributeName(name)) fail("непонятная строка", lineNumber);
        (isNegated ? negated : attributes) << name;
    }

    const QStringView rule = tokens.front();
    if (rule.startsWith(QLatin1String("include:"))) {
        const QStringView name = rule.mid(8);
        if (!isListName(name)) fail("непонятная строка", lineNumber);
        return GeoRuleListLine{std::nullopt, GeoListInclude{name.toString(), attributes, negated}, {}};
    }
    if (!negated.isEmpty()) fail("непонятная строка", lineNumber);

    GeoEntryType type = GeoEntryType::domain;
    QStringView rest = rule;
    for (GeoEntryType candidate :
         {GeoEntryType::plain, GeoEntryType::regex, GeoEntryType::domain, GeoEntryType::full}) {
        const QString prefix = geoEntryPrefix(candidate);
        if (rule.startsWith(prefix)) {
            type = candidate;
            rest = rule.mid(prefix.size());
            break;
        }
    }
    if (type == GeoEntryType::domain || type == GeoEntryType::full) {
        auto value = normaliseHostValue(rest);
        if (!value) fail("непонятная строка", lineNumber);
        return GeoRuleListLine{GeoDomainEntry(type, std::move(*value), attributes), std::nullopt, affiliations};
    }
    if (rest.isEmpty()) fail("непонятная строка", lineNumber);
    return GeoRuleListLine{GeoDomainEntry::normalised(type, rest.toString(), attributes), std::nullopt,
                           affiliations};
}

QList<GeoDomainEntry> parseRuleListText(const QStringList& lines) {
    QList<GeoDomainEntry> entries;
    entries.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        GeoRuleListLine parsed = parseRuleListLine(lines[i], number);
        if (parsed.include) fail("include здесь недопустим", number);
        if (parsed.entry) entries << std::move(*parsed.entry);
    }
    return entries;
}

QString stripHostPrefix(const QString& text) {
    for (QLatin1String prefix : {QLatin1String("full:"), QLatin1String("domain:")})
        if (text.startsWith(prefix)) return text.mid(prefix.size());
    return text;
}

namespace {

// Four decimal parts of at most three digits and at most 255 each.
bool readIpv4(QStringView text, std::array<quint8, 4>& out) {
    int part = 0, digits = 0, value = 0;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'.') {
            if (digits == 0 || part == 3) return false;
            out[std::size_t(part++)] = quint8(value);
            digits = value = 0;
            continue;
        }
        if (c < u'0' || c > u'9' || ++digits > 3) return false;
        value = value * 10 + (c - u'0');
        if (value > 255) return false;
    }
    if (digits == 0 || part != 3) return false;
    out[3] = quint8(value);
    return true;
}

}  // namespace

std::optional<QByteArray> parseIpv4Bytes(QStringView text) {
    std::array<quint8, 4> bytes{};
    if (!readIpv4(text, bytes)) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), 4);
}

std::optional<GeoCidrEntry> parseCidrEntry(QStringView text) {
    const QStringView trimmed = text.trimmed();
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    if (slash < 1 || slash == trimmed.size() - 1) return std::nullopt;
    const QStringView addressText = QStringView(trimmed).left(slash);
    const QStringView prefixText = QStringView(trimmed).mid(slash + 1);
    if (!allOf(prefixText, [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) return std::nullopt;
    // Anything longer than three digits (leading zeros aside) is past every address width.
    QStringView digits = prefixText;
    while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits = digits.mid(1);
    if (digits.size() > 3) return std::nullopt;
    const int prefix = digits.toInt();

    if (addressText.contains(QLatin1Char(':'))) {
        const QHostAddress parsed(addressText.toString());
        if (parsed.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
        const Q_IPV6ADDR bytes = parsed.toIPv6Address();
        return GeoCidrEntry::tryCreate(QByteArrayView(reinterpret_cast<const char*>(bytes.c), 16), prefix);
    }
    std::array<quint8, 4> ipv4{};
    if (!readIpv4(addressText, ipv4)) return std::nullopt;
    return GeoCidrEntry::tryCreate(QByteArrayView(reinterpret_cast<const char*>(ipv4.data()), 4), prefix);
}

}  // namespace vornak
