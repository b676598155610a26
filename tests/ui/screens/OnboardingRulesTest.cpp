// The splash animation and the width switches of the first-run screens.
#include "ui/screens/onboarding/OnboardingLayouts.h"
#include "ui/screens/onboarding/SplashRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vornak;

TEST(OnboardingRulesTest, SplashFrameOpacities) {
    struct Case {
        double t;
        std::array<double, 4> opacity;
    };
    const Case cases[] = {
        // Frame 0 about to fade in, frame 3 about to fade out.
        {0.0, {0, 0, 0, 1}},
        {0.03, {0.5, 0, 0, 0.76}},
        // Frame 0 half faded out while frame 1 is already fully in.
        {0.3125, {0.5, 1, 0, 0}},
        {0.25, {1, 0, 0, 0}},
        {0.375, {0, 1, 0, 0}},
        {0.99, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(splashFrameOpacity(c.t, j), c.opacity[j], 1e-9) << "t " << c.t << " frame " << j;
    // At most two frames are ever drawn.
    for (int i = 0; i <= 1000; ++i) {
        const auto o = splashFrameOpacities(i / 1000.0);
        EXPECT_LE(std::count_if(o.begin(), o.end(), [](double v) { return v > 0; }), 2) << i;
    }
}

// A frame holds its picture while it is drawn and from an eighth of the cycle before its fade-in;
// the others hold none, so the start decodes two of the four pictures.
TEST(OnboardingRulesTest, SplashFramesHeld) {
    EXPECT_TRUE(splashFrameHeld(0, 3));
    EXPECT_TRUE(splashFrameHeld(0, 0));
    EXPECT_FALSE(splashFrameHeld(0, 1));
    EXPECT_FALSE(splashFrameHeld(0, 2));
    EXPECT_FALSE(splashFrameHeld(0.12, 1));
    EXPECT_TRUE(splashFrameHeld(0.13, 1));
    EXPECT_FALSE(splashFrameHeld(0.38, 0)) << "faded out";
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        int held = 0;
        for (int j = 0; j < 4; ++j) {
            // Drawn now or within the next eighth of the cycle.
            if (splashFrameOpacity(t, j) > 0 || splashFrameOpacity(std::fmod(t + 0.12, 1.0), j) > 0)
                EXPECT_TRUE(splashFrameHeld(t, j)) << "t " << t << " frame " << j;
            held += splashFrameHeld(t, j);
        }
        EXPECT_LE(held, 3) << t;
    }
}

TEST(OnboardingRulesTest, SplashProgressAndCycle) {
    EXPECT_NEAR(splashProgress(0), 0.04, 1e-12);
    EXPECT_NEAR(splashProgress(1), 0.94, 1e-12);
    EXPECT_NEAR(splashCyclePosition(kSplashCycleMs * 2 + 3500, kSplashCycleMs), 0.25, 1e-12);
    EXPECT_EQ(splashCyclePosition(-5, kSplashCycleMs), 0);
    EXPECT_NEAR(plainSplashHighlightAlignment(0), -2, 1e-12);
    EXPECT_NEAR(plainSplashHighlightAlignment(1), 2, 1e-12);
}

TEST(OnboardingRulesTest, WidthSwitches) {
    EXPECT_FALSE(welcomeIsWide(859));
    EXPECT_TRUE(welcomeIsWide(860));
    EXPECT_EQ(welcomeHeroWidth(1280), 850);
    EXPECT_EQ(welcomeHeroWidth(460), 460);
    EXPECT_TRUE(primingUsesPhoneWording(460, 880));
    EXPECT_TRUE(primingUsesPhoneWording(1280, 599));
    EXPECT_FALSE(primingUsesPhoneWording(600, 900));
    EXPECT_FALSE(primingIsCentredBlock(599));
    EXPECT_TRUE(primingIsCentredBlock(600));
}
