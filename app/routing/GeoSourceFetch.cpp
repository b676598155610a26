#include "routing/GeoSourceFetch.h"

#include "common/Crypto.h"
#include "routing/GeoListParsers.h"
#include "routing/GeoSourceUrls.h"

#include <array>
#include <deque>
#include <set>

namespace vornak {

namespace {

QString decode(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

GeoSourceFetch cancelledFetch() {
    return GeoSourceFetch{true, std::nullopt, std::nullopt, std::nullopt, GeoErrorKind::cancelled};
}

GeoSourceFetch failed(std::optional<QString> label, QString reason, std::optional<GeoErrorKind> kind = std::nullopt) {
    return GeoSourceFetch{false, std::nullopt, std::move(label), std::move(reason), kind};
}

// The include names of a text, as far as it parses; the resolver reports what does not.
QStringList includesOf(const QString& text) {
    QStringList names;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        try {
            const auto line = parseRuleListLine(lines[i], int(i + 1));
            if (line.include) names << line.include->name;
        } catch (const GeoListFormatException&) {
            break;
        }
    }
    return names;
}

}  // namespace

QCoro::Task<GeoSourceFetch> fetchSource(GeoDownloader& downloader, GeoCategory category, GeoSource source,
                                        std::optional<GeoPanelText> panelEntry,
                                        std::map<QString, QByteArray> vendorBytes, GeoDownloadJob* job) {
    GeoRawSource raw{category, source, {}, {}, {}};
    switch (source.kind) {
        case GeoSourceKind::builtin:
            co_return GeoSourceFetch{false, raw, std::nullopt, std::nullopt, std::nullopt};
        case GeoSourceKind::vendorCode: {
            const QString key = source.vendorFile ? vendorKey(*source.vendorFile) : QString();
            const auto it = vendorBytes.find(key);
            if (it == vendorBytes.end()) co_return failed(std::nullopt, QStringLiteral("missing"));
            raw.vendorFiles[key] = it->second;
            co_return GeoSourceFetch{false, raw, std::nullopt, std::nullopt, std::nullopt};
        }
        case GeoSourceKind::panelText: {
            if (!panelEntry || !panelEntry->url) co_return failed(std::nullopt, QStringLiteral("missing"));
            auto fetch = downloader.fetchFirst({*panelEntry->url}, kGeoListLimit, job);
            const auto got = co_await fetch;
            const QString label = QStringLiteral("panel");
            if (got.result.isCancelled()) co_return cancelledFetch();
            if (!got.result.bytes) co_return failed(label, got.result.describe(), got.result.kind);
            if (panelEntry->sha256 && !crypto::sha256Matches(*got.result.bytes, *panelEntry->sha256))
                co_return failed(label, QStringLiteral("sha256"));
            raw.texts[category.name] = decode(*got.result.bytes);
            co_return GeoSourceFetch{false, raw, label, std::nullopt, std::nullopt};
        }
        case GeoSourceKind::metaList:
        case GeoSourceKind::cidrText:
        case GeoSourceKind::domainText: {
            std::optional<QString> label;
            // The source's lists, then the lists of top-level domains that come with them.
            const std::array<std::pair<const QStringList*, std::map<QString, QString>*>, 2> parts{
                {{&source.lists, &raw.texts}, {&source.topLevelLists, &raw.includeTexts}}};
            for (const auto& [names, into] : parts) {
                for (const QString& name : *names) {
                    auto fetch = downloader.fetchFirst(sourceUrls(source, name), kGeoListLimit, job);
                    const auto got = co_await fetch;
                    if (got.result.isCancelled()) co_return cancelledFetch();
                    if (!got.result.bytes)
                        co_return failed(sourceLabel(std::nullopt, source), got.result.describe(), got.result.kind);
                    (*into)[name] = decode(*got.result.bytes);
                    if (!label && got.url) label = mirrorLabel(*got.url);
                }
            }
            co_return GeoSourceFetch{false, raw, label, std::nullopt, std::nullopt};
        }
        case GeoSourceKind::v2flyData: {
            std::optional<QString> label;
            std::optional<GeoFetchResult> firstFailure;
            std::set<QString> tried;
            const std::set<QString> own(source.lists.begin(), source.lists.end());
            // Breadth first, as deep and as wide as the include rules allow; the resolver below
            // then judges the texts exactly as the compiler will.
            std::deque<std::pair<QString, int>> queue;
            for (const QString& name : source.lists) queue.emplace_back(name, 0);
            while (!queue.empty()) {
                const auto [name, depth] = queue.front();
                queue.pop_front();
                // Names match without regard to case; the file is looked for as the include
                // writes it, then in lower case, as the data files are mostly named.
                if (!tried.insert(name.toLower()).second) continue;
                if (int(tried.size()) > GeoIncludeResolver::kMaxIncludes + int(own.size())) break;
                QStringList urls = sourceUrls(source, name);
                if (name != name.toLower()) urls += sourceUrls(source, name.toLower());
                auto fetch = downloader.fetchFirst(urls, kGeoListLimit, job);
                const auto got = co_await fetch;
                if (got.result.isCancelled()) co_return cancelledFetch();
                if (!got.result.bytes) {
                    if (!firstFailure) firstFailure = got.result;
                    continue;
                }
                if (!label && got.url) label = mirrorLabel(*got.url);
                const QString text = decode(*got.result.bytes);
                (own.count(name) ? raw.texts : raw.includeTexts)[name] = text;
                if (depth < GeoIncludeResolver::kMaxDepth)
                    for (const QString& inc : includesOf(text)) queue.emplace_back(inc, depth + 1);
            }
            if (firstFailure)
                co_return failed(sourceLabel(std::nullopt, source), firstFailure->describe(), firstFailure->kind);
            for (const QString& name : source.lists) {
                try {
                    GeoIncludeResolver walk(raw.texts, raw.includeTexts);
                    walk.resolve(name);
                } catch (const GeoListFormatException& e) {
                    co_return failed(label ? label : sourceLabel(std::nullopt, source),
                                     e.message == QLatin1String("include не найден") ? QStringLiteral("missing")
                                                                                     : QStringLiteral("parse"));
                }
            }
            co_return GeoSourceFetch{false, raw, label, std::nullopt, std::nullopt};
        }
    }
    co_return failed(std::nullopt, QStringLiteral("missing"));
}

}  // namespace vornak
