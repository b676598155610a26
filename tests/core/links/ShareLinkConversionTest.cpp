// The share-link conversion's reading of core answers and failures.
#include "support/TestSupport.h"
#include "core/links/ShareLinkConversion.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace vornak;

TEST(ShareLinkConversionTest, SuccessWithoutAnOutboundListGivesNoOutbounds) {
    // The scripted library answers success with data that holds no "outbounds".
    LibXrayBridge bridge(QStringLiteral(VORNAK_BIN_DIR "/libScriptedXray.so"));
    auto outbounds = test::awaitValue(convertShareLinks(bridge, QStringLiteral("vless://a@b:1")));
    ASSERT_TRUE(outbounds);
    EXPECT_TRUE(outbounds->empty());
}

TEST(ShareLinkConversionTest, FailedCallCarriesItsDescription) {
    QTemporaryDir empty;
    LibXrayBridge bridge(empty.filePath(LibXrayBridge::libraryFileName()));
    auto outbounds = test::awaitValue(convertShareLinks(bridge, QStringLiteral("vless://a@b:1")));
    ASSERT_FALSE(outbounds);
    EXPECT_TRUE(outbounds.error().startsWith(QLatin1String("LibraryLoadError: libXray.dll: cannot open library")))
        << qPrintable(outbounds.error());
}
