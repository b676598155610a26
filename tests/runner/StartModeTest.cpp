#include "StartMode.h"

#include <gtest/gtest.h>

namespace vornak::runner {
namespace {

TEST(StartMode, OptionTable) {
    struct Case {
        std::vector<std::string> args;
        StartMode mode;
        std::uint32_t afterPid;
    };
    const std::vector<Case> cases = {
        {{}, StartMode::Normal, 0},
        {{"--enable-autostart"}, StartMode::AutostartRequest, 0},
        {{"--network-cleanup"}, StartMode::NetworkCleanup, 0},
        {{"--network-cleanup", "--after-pid", "4242"}, StartMode::NetworkCleanup, 4242},
        {{"--after-pid", "17", "--network-cleanup"}, StartMode::NetworkCleanup, 17},
        {{"--enable-autostart", "--network-cleanup", "--after-pid", "9"}, StartMode::NetworkCleanup, 9},
        {{"x", "--enable-autostart", "y"}, StartMode::AutostartRequest, 0},
        // exact comparison: another letter case or a joined value is a normal start
        {{"--Enable-Autostart"}, StartMode::Normal, 0},
        {{"--enable-autostart=1"}, StartMode::Normal, 0},
        {{"--network-cleanup "}, StartMode::Normal, 0},
        // --after-pid outside a clean-up start is ignored
        {{"--after-pid", "5"}, StartMode::Normal, 0},
        {{"--enable-autostart", "--after-pid", "5"}, StartMode::AutostartRequest, 0},
        // no usable value: no wait
        {{"--network-cleanup", "--after-pid"}, StartMode::NetworkCleanup, 0},
        {{"--network-cleanup", "--after-pid", "0"}, StartMode::NetworkCleanup, 0},
        {{"--network-cleanup", "--after-pid", "pid"}, StartMode::NetworkCleanup, 0},
        {{"--network-cleanup", "--after-pid", "+5"}, StartMode::NetworkCleanup, 0},
        {{"--network-cleanup", "--after-pid", ""}, StartMode::NetworkCleanup, 0},
        // leading digits count; the first occurrence wins
        {{"--network-cleanup", "--after-pid", "123abc"}, StartMode::NetworkCleanup, 123},
        {{"--network-cleanup", "--after-pid", "7", "--after-pid", "8"}, StartMode::NetworkCleanup, 7},
        {{"--network-cleanup", "--after-pid", "99999999999"}, StartMode::NetworkCleanup, UINT32_MAX},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        const StartDecision d = decideStartMode(c.args);
        EXPECT_EQ(d.mode, c.mode) << shown;
        EXPECT_EQ(d.afterPid, c.afterPid) << shown;
    }
}

}  // namespace
}  // namespace vornak::runner
