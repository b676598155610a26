#include "StartMode.h"
#include "win32/CommandLine.h"

#include <gtest/gtest.h>

namespace vornak::runner {
namespace {

using win32::CollectEntrypointArguments;
using win32::SplitCommandLine;
using win32::WideToUtf8;

TEST(StartModeTable, OptionsAreWholeExactArguments) {
    struct Case {
        std::vector<std::wstring> args;
        StartMode mode;
        std::uint32_t afterPid;
    };
    const std::vector<Case> cases = {
        {{}, StartMode::Normal, 0},
        {{L"--enable-autostart"}, StartMode::AutostartRequest, 0},
        {{L"--network-cleanup"}, StartMode::NetworkCleanup, 0},
        {{L"--network-cleanup", L"--after-pid", L"4242"}, StartMode::NetworkCleanup, 4242},
        {{L"--after-pid", L"17", L"--network-cleanup"}, StartMode::NetworkCleanup, 17},
        {{L"--enable-autostart", L"--network-cleanup", L"--after-pid", L"9"}, StartMode::NetworkCleanup, 9},
        // another letter case, or a joined value: not an option, a normal start
        {{L"--Enable-Autostart"}, StartMode::Normal, 0},
        {{L"--network-cleanup=1"}, StartMode::Normal, 0},
        {{L"--NETWORK-CLEANUP", L"--after-pid", L"5"}, StartMode::Normal, 0},
        // --after-pid without the clean-up option is ignored
        {{L"--after-pid", L"5"}, StartMode::Normal, 0},
        // no usable value: no wait
        {{L"--network-cleanup", L"--after-pid"}, StartMode::NetworkCleanup, 0},
        {{L"--network-cleanup", L"--after-pid", L"0"}, StartMode::NetworkCleanup, 0},
        {{L"--network-cleanup", L"--after-pid", L"abc"}, StartMode::NetworkCleanup, 0},
        {{L"--network-cleanup", L"--after-pid", L"-5"}, StartMode::NetworkCleanup, 0},
        {{L"--network-cleanup", L"--after-pid", L"--after-pid=3"}, StartMode::NetworkCleanup, 0},
        // leading digits count; the first occurrence wins
        {{L"--network-cleanup", L"--after-pid", L"123abc"}, StartMode::NetworkCleanup, 123},
        {{L"--network-cleanup", L"--after-pid", L"7", L"--after-pid", L"8"}, StartMode::NetworkCleanup, 7},
        {{L"--network-cleanup", L"--after-pid", L"99999999999"}, StartMode::NetworkCleanup, UINT32_MAX},
    };
    for (const auto& c : cases) {
        const StartDecision d = decideStartMode(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += WideToUtf8(a) + " ";
        EXPECT_EQ(d.mode, c.mode) << shown;
        EXPECT_EQ(d.afterPid, c.afterPid) << shown;
    }
}

TEST(CommandLineSplitting, FollowsTheShellRules) {
    struct Case {
        const wchar_t* line;
        std::vector<std::wstring> expected;
    };
    const std::vector<Case> cases = {
        {L"Vornak.exe", {L"Vornak.exe"}},
        {L"\"C:\\Program Files\\Vornak\\Vornak.exe\" a", {L"C:\\Program Files\\Vornak\\Vornak.exe", L"a"}},
        {L"Vornak.exe \"a b\" c", {L"Vornak.exe", L"a b", L"c"}},
        {L"Vornak.exe \"\" x", {L"Vornak.exe", L"", L"x"}},
        {L"Vornak.exe a\\\"b", {L"Vornak.exe", L"a\"b"}},
        {L"Vornak.exe \"a\\\\\" b", {L"Vornak.exe", L"a\\", L"b"}},
        {L"Vornak.exe   spaced\t tabs ", {L"Vornak.exe", L"spaced", L"tabs"}},
    };
    for (const auto& c : cases) {
        auto args = SplitCommandLine(c.line);
        ASSERT_TRUE(args.has_value()) << WideToUtf8(c.line);
        EXPECT_EQ(*args, c.expected) << WideToUtf8(c.line);
    }
}

TEST(WideToUtf8, ConvertsValidTextAndRejectsInvalid) {
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(L"plain"), "plain");
    EXPECT_EQ(WideToUtf8(L"\u043f\u0440\u0438\u0432\u0435\u0442"), "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    EXPECT_EQ(WideToUtf8(L"\xD83D\xDE00"), "\xf0\x9f\x98\x80");  // a surrogate pair
    EXPECT_EQ(WideToUtf8(L"a\xD800"), "");                      // unpaired high surrogate
    EXPECT_EQ(WideToUtf8(L"\xDC00z"), "");                      // unpaired low surrogate
}

TEST(CollectEntrypointArguments, KeepsEveryPlaceAndDropsTheProgram) {
    auto args = CollectEntrypointArguments(L"Vornak.exe --network-cleanup \"a b\" \xD800 \u00e9 --after-pid 12");
    EXPECT_EQ(args, (std::vector<std::string>{"--network-cleanup", "a b", "", "\xc3\xa9", "--after-pid", "12"}));
    EXPECT_TRUE(CollectEntrypointArguments(L"Vornak.exe").empty());
}

}  // namespace
}  // namespace vornak::runner
