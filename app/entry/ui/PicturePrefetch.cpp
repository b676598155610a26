#include "entry/ui/PicturePrefetch.h"

#include "ui/screens/home/HomeHero.h"
#include "ui/screens/home/HomeViewModelRules.h"
#include "ui/screens/onboarding/SplashRules.h"
#include "ui/shell/ShellRules.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

#include <cmath>

namespace vornak {
namespace {

// Long enough for the page to ask for the picture (it holds it from then on); a request held longer
// only keeps a picture the page has let go of (a splash frame that has faded out).
constexpr int kRequestLifetimeMs = 2'000;

int devicePixels(qreal width, qreal ratio) { return int(std::lround(width * ratio)); }

}  // namespace

QList<PictureGuess> homeHeroGuess(qreal windowWidth, qreal devicePixelRatio, qint64 launch) {
    if (!(windowWidth > 1) || shellUsesSidebar(windowWidth) || homeWidthClass(windowWidth) != HomeV5Width::phone)
        return {};
    const HeroSpan span = heroPictureSpan(windowWidth, std::nullopt);
    const HeroImage image = heroImageFor(*themeTokensFor(Theme::instance().brightness()), span.width, launch);
    const int width = devicePixels(span.width, devicePixelRatio);
    if (image.path.isEmpty() || width <= 1) return {};
    return {{QStringLiteral("qrc:/vornak/") + image.path, width, false}};
}

QList<PictureGuess> splashFrameGuess(qreal windowWidth, qreal devicePixelRatio) {
    const int width = devicePixels(windowWidth, devicePixelRatio);
    if (!(windowWidth > 1) || width <= 1) return {};
    QList<PictureGuess> out;
    const QStringList assets = splashFrameAssets();
    for (int j = 0; j < kSplashFrameCount; ++j)
        if (splashFrameDecodedAtOnce(0, j)) out.push_back({QStringLiteral("qrc:/vornak/assets/") + assets[j], width, true});
    return out;
}

void prefetchPictures(QQuickItem* under, QQmlEngine* engine, const QList<PictureGuess>& guesses) {
    if (!under || !engine || guesses.isEmpty()) return;
    // The pages' own picture element, so that each request is the very one the page makes.
    QQmlComponent component(engine);
    component.setData(QByteArrayLiteral("import QtQuick\nimport Vornak.Ui\n"
                                        "WidePicture {\n"
                                        "  property bool cropped: false\n"
                                        "  fillMode: cropped ? Image.PreserveAspectCrop : Image.Stretch\n"
                                        "  visible: false\n"
                                        "  asynchronous: true\n"
                                        "}\n"),
                      QUrl(QStringLiteral("qrc:/vornak/picture-prefetch.qml")));
    if (!component.isReady()) {
        qWarning("picture prefetch: %s", qPrintable(component.errorString()));
        return;
    }
    for (const PictureGuess& guess : guesses) {
        QObject* object = component.createWithInitialProperties(
            {{QStringLiteral("decodeWidth"), guess.decodeWidth},
             {QStringLiteral("wanted"), QUrl(guess.url)},
             {QStringLiteral("cropped"), guess.cropped}},
            engine->rootContext());
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item) {
            delete object;
            continue;
        }
        item->setParentItem(under);
        item->setParent(under);
        QTimer::singleShot(kRequestLifetimeMs, item, [item] { item->deleteLater(); });
    }
}

}  // namespace vornak
