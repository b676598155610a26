// vornak-geo-pack-build LISTS_DIR OUT_DIR [CORE_DATA_DIR]
//
// LISTS_DIR holds "pack.json" {"version", "builtAt"}, "site/<CODE>.txt" (rule-list text) and
// "ip/<CODE>.txt" (one address range per line, "#" comments). OUT_DIR receives "site.dat",
// "ip.dat" and "manifest.json" of the built-in "ru" pack. CORE_DATA_DIR, when given, receives the
// core data files that ship with the program and that a sign-out puts back into "dat": the same
// two lists as "geosite.dat" and "geoip.dat", a description of each ("geosite.json", "geoip.json":
// version, build time, SHA-256, size and the list codes) and "timestamp.txt" (the build time).
// Every category of the pack whose list is
// present must pass its anchor check, so a sample list that lost an anchor fails the build instead
// of shipping a pack the program would refuse.
#include "common/Crypto.h"
#include "common/Json.h"
#include "common/Text.h"
#include "routing/GeoCatalog.h"
#include "routing/GeoDatFormat.h"
#include "routing/GeoRuleListText.h"
#include "routing/GeoUpkeep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <map>

using namespace vornak;

namespace {

QStringList linesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString codeOfFile(const QString& fileName) { return fileName.chopped(4); }

Json fileEntry(const QByteArray& bytes) {
    return Json{{"sha256", crypto::sha256(bytes).toHex().toStdString()}, {"bytes", bytes.size()}};
}

Json coreDataEntry(const Json& pack, const QByteArray& bytes, const QStringList& codes) {
    Json entry = fileEntry(bytes);
    entry["version"] = pack.value("version", std::string());
    entry["builtAt"] = pack.value("builtAt", std::string());
    Json list = Json::array();
    for (const QString& code : codes) list.push_back(toStd(code));
    entry["codes"] = list;
    return entry;
}

template <typename Map>
QStringList codesOf(const Map& lists) {
    QStringList codes;
    for (const auto& [code, entries] : lists) codes << code;
    return codes;
}

int run(const QString& listsDir, const QString& outDir, const QString& coreDataDir) {
    const auto pack = parseJson(QByteArray(linesOf(listsDir + QStringLiteral("/pack.json")).join('\n').toUtf8()));
    if (!pack || !pack->is_object()) throw std::runtime_error("pack.json is not an object");

    std::map<QString, QList<GeoDomainEntry>> sites;
    for (const QString& name :
         QDir(listsDir + QStringLiteral("/site")).entryList({QStringLiteral("*.txt")}, QDir::Files))
        sites[codeOfFile(name)] = parseRuleListText(linesOf(listsDir + QStringLiteral("/site/") + name));
    std::map<QString, QList<GeoCidrEntry>> ips;
    for (const QString& name :
         QDir(listsDir + QStringLiteral("/ip")).entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        QList<GeoCidrEntry> ranges;
        for (const QString& raw : linesOf(listsDir + QStringLiteral("/ip/") + name)) {
            const QString line = raw.section(QLatin1Char('#'), 0, 0).trimmed();
            if (line.isEmpty()) continue;
            const auto range = parseCidrEntry(line);
            if (!range) throw std::runtime_error("bad address range: " + line.toStdString());
            ranges << *range;
        }
        ips[codeOfFile(name)] = ranges;
    }

    const QByteArray site = writeSiteList(sites);
    const QByteArray ip = writeIpList(ips);
    const QList<GeoCategory> categories = GeoCatalog::build(std::nullopt, std::nullopt).categoriesOf(GeoPackId::ru);
    Json names = Json::array();
    for (const GeoCategory& category : categories) {
        const QString code = category.codeOrName();
        const bool present = category.kind == GeoKind::ip ? ips.count(code) > 0 : sites.count(code) > 0;
        if (!present) continue;
        const bool anchored = category.kind == GeoKind::ip ? anchorsPresent(category, {}, ips.at(code))
                                                           : anchorsPresent(category, sites.at(code), {});
        if (!anchored) throw std::runtime_error("anchors missing in " + code.toStdString());
        names.push_back(toStd(category.name));
    }

    Json manifest = Json::object();
    manifest["pack"] = "ru";
    manifest["variant"] = "full";
    manifest["version"] = pack->value("version", std::string());
    manifest["builtAt"] = pack->value("builtAt", std::string());
    manifest["files"] = Json{{"site", fileEntry(site)}, {"ip", fileEntry(ip)}};
    manifest["categories"] = names;

    QDir().mkpath(outDir);
    writeFile(outDir + QStringLiteral("/site.dat"), site);
    writeFile(outDir + QStringLiteral("/ip.dat"), ip);
    writeFile(outDir + QStringLiteral("/manifest.json"), fromStd(dumpJson(manifest, 2)).toUtf8() + '\n');

    if (!coreDataDir.isEmpty()) {
        QDir().mkpath(coreDataDir);
        writeFile(coreDataDir + QStringLiteral("/geosite.dat"), site);
        writeFile(coreDataDir + QStringLiteral("/geoip.dat"), ip);
        writeFile(coreDataDir + QStringLiteral("/geosite.json"),
                  fromStd(dumpJson(coreDataEntry(*pack, site, codesOf(sites)), 2)).toUtf8() + '\n');
        writeFile(coreDataDir + QStringLiteral("/geoip.json"),
                  fromStd(dumpJson(coreDataEntry(*pack, ip, codesOf(ips)), 2)).toUtf8() + '\n');
        writeFile(coreDataDir + QStringLiteral("/timestamp.txt"),
                  QByteArray::fromStdString(pack->value("builtAt", std::string())) + '\n');
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: vornak-geo-pack-build LISTS_DIR OUT_DIR [CORE_DATA_DIR]\n");
        return 2;
    }
    try {
        return run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                   argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vornak-geo-pack-build: %s\n", e.what());
        return 1;
    }
}
