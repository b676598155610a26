#pragma once
// Readers of the downloaded list formats, each failing with GeoListFormatException on the first
// bad line, and the resolver of community lists' include directives.
#include "routing/GeoDomainList.h"
#include "routing/GeoRuleListText.h"

#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace vornak {

// Rule-set ".list" text: "+.name" a domain entry, any other line a full entry, "#" only as a
// whole-line comment.
QList<GeoDomainEntry> parseMetaList(const QString& text);
// The same, appended to `out` (which keeps what it had when a line fails). The entries refer to
// `text` until `out` is sorted or compacted: keep it alive and unchanged until then.
void parseMetaListInto(const QString& text, GeoDomainList& out);
// One range per line, "#" starting a comment; "неверный CIDR" for anything but address/prefix.
QList<GeoCidrEntry> parseCidrText(const QString& text);

// Resolves include directives within one fetched source. The depth and count caps keep a hostile
// or broken list set from growing without bound, and the path check from looping. List names
// match without regard to case. A rule that names other lists ("&name") also joins each of them
// that this source resolves.
class GeoIncludeResolver {
public:
    static constexpr int kMaxDepth = 6;
    static constexpr int kMaxIncludes = 512;

    // `texts`: the source's own lists; `includeTexts`: lists reached only by includes.
    GeoIncludeResolver(const std::map<QString, QString>& texts, const std::map<QString, QString>& includeTexts);
    QList<GeoDomainEntry> resolve(const QString& name) { return resolve(name, 0, {}); }

    // The single labels that the top-level domain lists among the resolved ones ("tld-cn"; never a
    // negated "tld-!cn") hold: top-level labels, not sites.
    const std::set<QString>& topLevelLabels() const { return topLevelLabels_; }

private:
    QList<GeoDomainEntry> resolve(const QString& name, int depth, const QStringList& path);
    const QString* textOf(const QString& name) const;
    void readAffiliations();

    // Copies: the texts themselves are shared, and a resolver may outlive the maps it was given.
    const std::map<QString, QString> texts_;
    const std::map<QString, QString> includeTexts_;
    std::map<QString, QList<GeoDomainEntry>> cache_;
    std::set<QString> included_;
    std::optional<std::map<QString, QList<GeoDomainEntry>>> affiliated_;
    std::set<QString> topLevelLabels_;
};

// Whether a community list is a list of top-level domains ("tld-cn"; not the negated "tld-!cn").
bool isTopLevelListName(const QString& name);

}  // namespace vornak
