#include "routing/GeoListParsers.h"

#include "routing/GeoEntryFilters.h"

#include <algorithm>
#include <cstring>

namespace vornak {

namespace {

[[noreturn]] void fail(const char* message, int line) {
    throw GeoListFormatException(QString::fromUtf8(message), line);
}

bool printable(QStringView line) {
    bool bad = false;
    for (QChar c : line) bad |= c != QLatin1Char('\t') && (c < QLatin1Char(' ') || c > QLatin1Char('~'));
    return !bad;
}

// The lines splitting at line breaks would give, counted four characters at a time.
qsizetype lineCount(const QString& text) {
    const auto* at = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype breaks = 0, i = 0;
    constexpr quint64 kLow = 0x7FFF7FFF7FFF7FFFull, kHigh = 0x8000800080008000ull;
    for (; i + 4 <= n; i += 4) {
        quint64 word;
        std::memcpy(&word, at + i, sizeof word);
        const quint64 x = word ^ 0x000A000A000A000Aull;  // a zero lane where a "\n" stood
        const quint64 nonZero = (((x & kLow) + kLow) | x) & kHigh;
        // The four lane flags summed by one multiplication (no population count on every target).
        breaks += 4 - qsizetype(((nonZero >> 15) * 0x0001000100010001ull) >> 48);
    }
    for (; i < n; ++i) breaks += at[i] == u'\n';
    return breaks + 1;
}

// Calls `f` with each line and its number, as splitting at line breaks would give them, without
// holding every line at once: a list text may have a million of them.
template <typename F>
void forEachLine(const QString& text, F&& f) {
    int number = 0;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        f(QStringView(text).sliced(start, end - start), ++number);
        start = end + 1;
    }
}

}  // namespace

void parseMetaListInto(const QString& text, GeoDomainList& out) {
    out.reserve(lineCount(text), 0);
    // One pass per line over its characters: a list has a million of them, and trimming, searching
    // and lower-casing each in a pass of its own was most of reading it.
    forEachLine(text, [&](QStringView line, int number) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QStringView whole = line;
        while (!line.isEmpty() && (line.front() == QLatin1Char(' ') || line.front() == QLatin1Char('\t')))
            line = line.sliced(1);
        while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char('\t'))) line.chop(1);
        if (line.isEmpty() || line.front() == QLatin1Char('#')) {
            if (!printable(whole)) fail("не-ASCII символ", number);
            return;
        }
        const bool domain = line.startsWith(QLatin1String("+."));
        QStringView value = domain ? line.sliced(2) : line;
        // The line parser's rule for a host, so both list formats accept the same names; a "#" or
        // blank inside the name breaks it too. A line that passes is printable as a whole (blanks,
        // "+." and trailing dots around a host), so only a failing one is asked which rule it broke.
        while (value.endsWith(QLatin1Char('.'))) value.chop(1);
        bool capitals = false;
        if (value.size() > 253 || !isHostValueAnyCase(value, &capitals))
            fail(printable(whole) ? "непонятная строка" : "не-ASCII символ", number);
        const GeoEntryType type = domain ? GeoEntryType::domain : GeoEntryType::full;
        if (capitals)
            out.appendLowered(type, value);
        else
            out.appendBorrowed(type, text, value);
    });
}

QList<GeoDomainEntry> parseMetaList(const QString& text) {
    GeoDomainList list;
    parseMetaListInto(text, list);
    return list.toEntries();
}

QList<GeoCidrEntry> parseCidrText(const QString& text) {
    QList<GeoCidrEntry> out;
    out.reserve(text.count(QLatin1Char('\n')) + 1);
    forEachLine(text, [&](QStringView line, int number) {
        if (const auto hash = line.indexOf(QLatin1Char('#')); hash >= 0) line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty()) return;
        if (!printable(line)) fail("не-ASCII символ", number);
        const auto range = parseCidrEntry(line);
        if (!range) fail("неверный CIDR", number);
        out << *range;
    });
    return out;
}

bool isTopLevelListName(const QString& name) {
    return name.startsWith(QLatin1String("tld-"), Qt::CaseInsensitive) && !name.contains(QLatin1Char('!'));
}

GeoIncludeResolver::GeoIncludeResolver(const std::map<QString, QString>& texts,
                                       const std::map<QString, QString>& includeTexts)
    : texts_(texts), includeTexts_(includeTexts) {}

const QString* GeoIncludeResolver::textOf(const QString& name) const {
    for (const auto* texts : {&texts_, &includeTexts_}) {
        if (auto t = texts->find(name); t != texts->end()) return &t->second;
        for (const auto& [key, text] : *texts)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return &text;
    }
    return nullptr;
}

void GeoIncludeResolver::readAffiliations() {
    affiliated_.emplace();
    for (const auto* texts : {&texts_, &includeTexts_}) {
        for (const auto& [listName, text] : *texts) {
            if (!text.contains(QLatin1Char('&'))) continue;
            for (const QString& raw : text.split(QLatin1Char('\n'))) {
                if (!raw.contains(QLatin1Char('&'))) continue;
                // A broken line fails where its list is resolved, with its line number.
                try {
                    const GeoRuleListLine line = parseRuleListLine(raw, 0);
                    if (!line.entry) continue;
                    for (const QString& other : line.affiliations) (*affiliated_)[other] << *line.entry;
                } catch (const GeoListFormatException&) {
                }
            }
        }
    }
}

QList<GeoDomainEntry> GeoIncludeResolver::resolve(const QString& name, int depth, const QStringList& path) {
    const QString key = name.toLower();
    if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;
    const QString* text = textOf(name);
    if (!text) throw GeoListFormatException(QStringLiteral("include не найден"), std::nullopt);
    if (!affiliated_) readAffiliations();

    QStringList newPath = path;
    newPath << key;
    const bool topLevel = isTopLevelListName(name);
    QList<GeoDomainEntry> entries;
    const QStringList lines = text->split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i + 1);
        const GeoRuleListLine line = parseRuleListLine(lines[i], number);
        if (line.entry) {
            if (topLevel && isSingleLabelEntry(*line.entry)) topLevelLabels_.insert(line.entry->value());
            entries << *line.entry;
            continue;
        }
        if (!line.include) continue;
        const GeoListInclude& inc = *line.include;
        if (newPath.contains(inc.name.toLower())) fail("цикл include", number);
        if (depth + 1 > kMaxDepth) fail("глубина include больше предела", number);
        if (included_.insert(inc.name.toLower()).second && int(included_.size()) > kMaxIncludes)
            fail("слишком много include", number);
        for (const GeoDomainEntry& e : resolve(inc.name, depth + 1, newPath)) {
            bool keep = true;
            for (const QString& a : inc.attributes) keep = keep && e.attributes().contains(a);
            for (const QString& a : inc.negatedAttributes) keep = keep && !e.attributes().contains(a);
            if (keep) entries << e;
        }
    }
    if (auto joined = affiliated_->find(key); joined != affiliated_->end()) entries << joined->second;
    cache_[key] = entries;
    return entries;
}

}  // namespace vornak
