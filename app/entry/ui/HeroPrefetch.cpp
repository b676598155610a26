#include "entry/ui/HeroPrefetch.h"

#include "ui/screens/home/HomeHero.h"
#include "ui/screens/home/HomeViewModelRules.h"
#include "ui/shell/ShellRules.h"
#include "ui/shell/theme/Theme.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>

namespace vornak {
namespace {

// Long enough for the home page to be made and shown; the cache keeps the picture for as long as
// the page holds it.
constexpr int kRequestLifetimeMs = 10'000;

}  // namespace

HeroPrefetchGuess homeHeroGuess(qreal windowWidth, qreal devicePixelRatio, qint64 launch) {
    if (!(windowWidth > 1) || shellUsesSidebar(windowWidth) || homeWidthClass(windowWidth) != HomeV5Width::phone)
        return {};
    const HeroSpan span = heroPictureSpan(windowWidth, std::nullopt);
    const HeroImage image = heroImageFor(*themeTokensFor(Theme::instance().brightness()), span.width, launch);
    if (image.path.isEmpty()) return {};
    const int width = int(std::lround(span.width * devicePixelRatio));
    if (width <= 1) return {};
    return {QStringLiteral("qrc:/vornak/") + image.path, width};
}

void prefetchHomeHero(QQuickItem* under, QQmlEngine* engine, qint64 launch) {
    if (!under || !engine || !under->window()) return;
    const HeroPrefetchGuess guess =
        homeHeroGuess(under->width(), under->window()->effectiveDevicePixelRatio(), launch);
    if (guess.url.isEmpty()) return;
    // The page's own picture element, so that the request is the very one the page makes.
    QQmlComponent component(engine);
    component.setData(QByteArrayLiteral("import Vornak.Ui\nWidePicture { visible: false; asynchronous: true }\n"),
                      QUrl(QStringLiteral("qrc:/vornak/hero-prefetch.qml")));
    QObject* object = component.createWithInitialProperties(
        {{QStringLiteral("decodeWidth"), guess.decodeWidth}, {QStringLiteral("wanted"), QUrl(guess.url)}},
        engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        return;
    }
    item->setParentItem(under);
    item->setParent(under);
    QTimer::singleShot(kRequestLifetimeMs, item, [item] { item->deleteLater(); });
}

}  // namespace vornak
