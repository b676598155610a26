#include "entry/ui/HeroPrefetch.h"
#include "ui/screens/home/HomeHero.h"
#include "ui/shell/theme/Theme.h"

#include <gtest/gtest.h>

using namespace vornak;

// The guess must name the very picture and width the home page decodes first, or the page decodes
// it again; where the page's picture does not span the window, there is nothing to guess.
TEST(HeroPrefetch, GuessesThePictureOfTheNarrowHomePage) {
    const auto& tokens = *themeTokensFor(Theme::instance().brightness());
    struct Case {
        qreal windowWidth;
        qreal ratio;
        qint64 launch;
        bool guessed;
        int decodeWidth;
    };
    const Case cases[] = {
        {460, 1, 3, true, 460},    // the window of a first start
        {460, 2, 3, true, 920},    // a scaled display: device pixels
        {401.4, 1.5, 7, true, 602},  // rounded as the page rounds
        {699, 1, 1, true, 699},    // the widest narrow layout
        {1280, 1, 1, false, 0},    // the sidebar layout: the page's picture spans part of it
        {0, 1, 1, false, 0},       // not laid out yet
    };
    for (const Case& c : cases) {
        const HeroPrefetchGuess guess = homeHeroGuess(c.windowWidth, c.ratio, c.launch);
        EXPECT_EQ(!guess.url.isEmpty(), c.guessed) << c.windowWidth;
        if (!c.guessed) continue;
        EXPECT_EQ(guess.decodeWidth, c.decodeWidth) << c.windowWidth;
        EXPECT_EQ(guess.url, QStringLiteral("qrc:/vornak/") + heroImageFor(tokens, c.windowWidth, c.launch).path)
            << c.windowWidth;
    }
    // The rotation moves the guess with the page's own pick.
    EXPECT_NE(homeHeroGuess(460, 1, 1).url, homeHeroGuess(460, 1, 2).url);
}
