// The core data files that ship with the program: made at build time from the sample lists, one
// file for every name of the asset list, and readable as the core's list format.
#include "common/Crypto.h"
#include "common/Json.h"
#include "routing/GeoBundledManifest.h"
#include "routing/GeoDatFormat.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QByteArray builtAsset(const QString& asset) {
    QFile f(QStringLiteral(VORNAK_BIN_DIR "/../geo-assets/") + asset);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(CoreDataAssetsTest, EveryListedFileIsBuiltAndReadable) {
    for (const QString& asset : coreDataAssets()) EXPECT_FALSE(builtAsset(asset).isEmpty()) << asset.toStdString();

    const QByteArray site = builtAsset(QStringLiteral("assets/dat/geosite.dat"));
    const QByteArray ip = builtAsset(QStringLiteral("assets/dat/geoip.dat"));
    const auto siteCodes = datFileCodes(site);
    const auto ipCodes = datFileCodes(ip);
    ASSERT_TRUE(siteCodes && ipCodes);
    EXPECT_TRUE(siteCodes->count(QStringLiteral("YANDEX")));
    EXPECT_TRUE(ipCodes->count(QStringLiteral("RU")));

    // Each description names its file's digest and codes.
    const auto described = parseJson(builtAsset(QStringLiteral("assets/dat/geosite.json")));
    ASSERT_TRUE(described && described->is_object());
    EXPECT_EQ((*described)["sha256"], crypto::sha256(site).toHex().toStdString());
    EXPECT_EQ((*described)["codes"].size(), siteCodes->size());
    EXPECT_TRUE(builtAsset(QStringLiteral("assets/dat/timestamp.txt")).startsWith("20"));
}
