// Request and answer envelopes, payload records and method names of core-library calls.
#include "core/bridge/LibXrayMethod.h"
#include "core/bridge/LibXrayPayloads.h"
#include "core/bridge/LibXrayRequest.h"
#include "core/bridge/LibXrayResponse.h"

#include <gtest/gtest.h>

using namespace vornak;

TEST(LibXrayMethodTest, WireNamesRoundTripAndUnknownNameListsAllInOrder) {
    EXPECT_EQ(wireName(LibXrayMethod::getFreePorts), "getFreePorts");
    EXPECT_EQ(wireName(LibXrayMethod::getXrayState), "getXrayState");
    for (const auto& name : libXrayMethodWireNames()) {
        auto m = libXrayMethodFromWireName(name);
        ASSERT_TRUE(m && *m);
        EXPECT_EQ(wireName(**m), name);
    }
    auto none = libXrayMethodFromWireName(std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);

    auto foo = libXrayMethodFromWireName(QStringLiteral("foo"));
    ASSERT_FALSE(foo);
    EXPECT_EQ(foo.error().kind, LibXrayErrorKind::argument);
    EXPECT_EQ(foo.error().message,
              "`foo` is not one of the supported values: getFreePorts, convertShareLinksToXrayJson, "
              "convertXrayJsonToShareLinks, generateAgeKeyPair, countGeoData, pingBatch, testXray, runXray, stopXray, "
              "xrayVersion, getXrayState");
}

TEST(LibXrayRequestTest, WritesKeysInOrderWithTwoSpaceIndentAndRawNonAscii) {
    auto request = LibXrayRequest::make(LibXrayMethod::convertShareLinksToXrayJson,
                                        ShareLinksRequest{QStringLiteral("vless://a@b:1#Привет")}.toJson());
    EXPECT_EQ(request.toText(),
              "{\n  \"apiVersion\": 3,\n  \"method\": \"convertShareLinksToXrayJson\",\n  \"payload\": {\n"
              "    \"text\": \"vless://a@b:1#Привет\"\n  }\n}");
    EXPECT_EQ(LibXrayRequest::make(LibXrayMethod::xrayVersion).toText(),
              "{\n  \"apiVersion\": 3,\n  \"method\": \"xrayVersion\"\n}");
    EXPECT_EQ(LibXrayRequest{}.toText(), "{}");
}

TEST(LibXrayRequestTest, ReadsBackTruncatingTheVersionAndRejectingUnknownMethods) {
    auto r = LibXrayRequest::fromJson(
        Json::parse(R"({"apiVersion": 3.9, "method": "runXray", "payload": {"xrayJson": "{}"}})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->apiVersion, 3);
    EXPECT_EQ(r->method, LibXrayMethod::runXray);
    ASSERT_TRUE(r->payload);
    EXPECT_EQ((*r->payload)["xrayJson"], "{}");

    auto unknown = LibXrayRequest::fromJson(Json::parse(R"({"method": "fly"})"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, LibXrayErrorKind::argument);
    EXPECT_FALSE(LibXrayRequest::fromJson(Json::parse(R"({"payload": []})")));
}

TEST(LibXrayResponseTest, ParsesWellFormedEnvelopesAndTurnsEverythingElseIntoTheInvalidAnswer) {
    const char* invalidAnswers[] = {
        "[]",
        "null",
        "{}",
        R"({"success": true})",
        R"({"success": "true", "error": ""})",
        R"({"success": true, "error": 5})",
        R"({"success": true, "error": "", "data": []})",
        "not json",
        "",
    };
    for (const char* text : invalidAnswers) {
        const auto r = LibXrayResponse::parse(QString::fromUtf8(text));
        EXPECT_FALSE(r.success) << text;
        EXPECT_EQ(r.error, "invalid libXray response") << text;
        EXPECT_FALSE(r.data) << text;
    }
    auto ok = LibXrayResponse::parse(QStringLiteral(R"({"success": true, "error": ""})"));
    EXPECT_TRUE(ok.success);
    EXPECT_EQ(ok.error, "");
    EXPECT_FALSE(ok.data);

    auto withNullData = LibXrayResponse::parse(QStringLiteral(R"({"success": false, "data": null, "error": "boom"})"));
    EXPECT_FALSE(withNullData.success);
    EXPECT_EQ(withNullData.error, "boom");
    EXPECT_FALSE(withNullData.data);

    auto withData =
        LibXrayResponse::parse(QStringLiteral(R"({"error": "", "data": {"version": "1"}, "success": true})"));
    ASSERT_TRUE(withData.data);
    EXPECT_EQ(dumpJson(withData.toJson(), -1), R"({"success":true,"data":{"version":"1"},"error":""})");
}

TEST(LibXrayPayloadsTest, WritersEmitFixedKeysAndReadersCheckTypes) {
    PingBatchRequest ping;
    ping.configs = {{QStringLiteral("{\"a\":1}")}};
    ping.timeout = 5;
    ping.url = QStringLiteral("http://x/");
    EXPECT_EQ(dumpJson(ping.toJson(), -1), R"({"configs":[{"xrayJson":"{\"a\":1}"}],"timeout":5,"url":"http://x/"})");
    ping.locationUrl = QStringLiteral("http://loc/");
    EXPECT_EQ(ping.toJson().back(), "http://loc/");
    EXPECT_EQ(dumpJson(FreePortsRequest{2}.toJson(), -1), R"({"count":2})");
    QString loneSurrogate = QStringLiteral("a");
    loneSurrogate.append(QChar(0xD800));
    EXPECT_EQ(ShareLinksRequest{loneSurrogate}.toJson()["text"], "a\uFFFD");

    auto result = PingBatchResult::fromJson(
        Json::parse(R"({"results": [{"success": true, "delay": 120.7}, {"success": false, "error": "timeout"}, {}]})"));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->results.size(), 3u);
    EXPECT_EQ(result->results[0].delay, 120);
    EXPECT_EQ(result->results[1].error, "timeout");
    EXPECT_FALSE(result->results[2].success);

    EXPECT_FALSE(PingBatchResult::fromJson(Json::parse(R"({"results": [1]})")));
    EXPECT_FALSE(PingBatchResult::fromJson(Json::parse(R"({"results": [{"delay": "12"}]})")));
    auto ports = FreePortsResult::fromJson(Json::parse(R"({"ports": [10808, 10809.0]})"));
    ASSERT_TRUE(ports);
    EXPECT_EQ(ports->ports, (QList<int>{10808, 10809}));
    EXPECT_FALSE(FreePortsResult::fromJson(Json::parse(R"({"ports": ["10808"]})")));
}

TEST(CoreLaunchRequestTest, ReadsTheStoredRunXrayText) {
    auto withPayload = CoreLaunchRequest::fromInvokeText(
        QStringLiteral(R"({"apiVersion": 3, "method": "runXray", "payload": {"xrayJson": "{}", "maxMemory": 64}})"));
    ASSERT_TRUE(withPayload);
    EXPECT_EQ(withPayload->method, LibXrayMethod::runXray);
    EXPECT_EQ(withPayload->payload.xrayJson, "{}");
    EXPECT_EQ(withPayload->payload.maxMemory, 64);

    auto bare = CoreLaunchRequest::fromInvokeText(QStringLiteral(R"({"apiVersion": 3, "method": "runXray"})"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->payload.xrayJson);
    EXPECT_FALSE(bare->payload.maxMemory);

    auto notJson = CoreLaunchRequest::fromInvokeText(QStringLiteral("{"));
    ASSERT_FALSE(notJson);
    EXPECT_EQ(notJson.error().kind, LibXrayErrorKind::decoding);
    auto notObject = CoreLaunchRequest::fromInvokeText(QStringLiteral("[1]"));
    ASSERT_FALSE(notObject);
    EXPECT_EQ(notObject.error().kind, LibXrayErrorKind::type);
    auto unknown = CoreLaunchRequest::fromInvokeText(QStringLiteral(R"({"method": "launch"})"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, LibXrayErrorKind::argument);
}
