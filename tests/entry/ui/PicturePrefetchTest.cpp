#include "entry/ui/PicturePrefetch.h"
#include "ui/screens/home/HomeHero.h"
#include "ui/screens/onboarding/SplashRules.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>

using namespace vornak;

// A guess must name the very picture, width and fill the page decodes first, or the page decodes
// it again; where the page's picture does not span the window, there is nothing to guess.
TEST(PicturePrefetch, GuessesThePictureOfTheNarrowHomePage) {
    const auto& tokens = *themeTokensFor(Theme::instance().brightness());
    struct Case {
        qreal windowWidth;
        qreal ratio;
        qint64 launch;
        int decodeWidth;  // 0: no guess
    };
    const Case cases[] = {
        {460, 1, 3, 460},      // the window of a first start
        {460, 2, 3, 920},      // a scaled display: device pixels
        {401.4, 1.5, 7, 602},  // rounded as the page rounds
        {699, 1, 1, 699},      // the widest narrow layout
        {1280, 1, 1, 0},       // the sidebar layout: the page's picture spans part of it
        {0, 1, 1, 0},          // not laid out yet
    };
    for (const Case& c : cases) {
        const QList<PictureGuess> guess = homeHeroGuess(c.windowWidth, c.ratio, c.launch);
        if (c.decodeWidth == 0) {
            EXPECT_TRUE(guess.isEmpty()) << c.windowWidth;
            continue;
        }
        ASSERT_EQ(guess.size(), 1) << c.windowWidth;
        const QString url = QStringLiteral("qrc:/vornak/") + heroImageFor(tokens, c.windowWidth, c.launch).path;
        EXPECT_EQ(guess.front(), (PictureGuess{url, c.decodeWidth, false})) << c.windowWidth;
    }
    // The rotation moves the guess with the page's own pick.
    EXPECT_NE(homeHeroGuess(460, 1, 1), homeHeroGuess(460, 1, 2));
}

// The splash opens at the start of its cycle: the frame fully shown then is decoded at once (and so
// guessed), the one just beginning to fade in is decoded aside by the page itself.
TEST(PicturePrefetch, GuessesTheSplashFrameShownAtTheStart) {
    const QList<PictureGuess> guess = splashFrameGuess(460, 1.25);
    ASSERT_EQ(guess.size(), 1);
    EXPECT_EQ(guess.front(), (PictureGuess{QStringLiteral("qrc:/vornak/assets/kelvo-04.png"), 575, true}));
    EXPECT_TRUE(splashFrameGuess(0, 1).isEmpty());
    // What the page decodes at once at the start is what the guess names.
    for (int j = 0; j < kSplashFrameCount; ++j)
        EXPECT_EQ(splashFrameDecodedAtOnce(0, j), j == 3) << j;
    EXPECT_FALSE(splashFrameDecodedAtOnce(0.001, 0)) << "the next frame, at a few percent, is decoded aside";
    EXPECT_TRUE(splashFrameDecodedAtOnce(0.02, 0));
}
