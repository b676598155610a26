// vornak-screenshot: loads one QML component or screen with fake services and writes a PNG.
//
//   vornak-screenshot FIXTURE.json [--out FILE.png] [--component Module/Type] [--size 460x880]
//                     [--theme light|dark] [--language ru|en|zh|zh_Hant|fa|...] [--text-scale 1.0]
//                     [--software]
//
// The fixture is a JSON object: "component" ("Vornak.Gallery/ControlsGallery"), "width",
// "height", "theme", "language", "textScale", "out", "focus" (the objectName of the element that
// takes the keyboard focus, as by Tab), "hover" (the objectName of the element under the pointer),
// "notices" (the home notices' services, NoticesFixture.h), "plan" (the plan screens' services, PlanFixture.h) and "services": one member per fake
// service, registered under its name (QML reads it as `Services.<name>`). Options override the fixture. The language is the saved choice that the
// catalogues' texts (`Texts`) and the theme's direction follow.
// Animations are frozen: the theme switches without its animation and no behaviour animates.
// Run it under xvfb-run so the OpenGL scene graph (and with it the shadow and glow effects)
// renders; --software uses the software renderer and the effects' plain fallbacks instead.
#include "AccountFixture.h"
#include "CountriesFixture.h"
#include "MoreFixture.h"
#include "NoticesFixture.h"
#include "PlanFixture.h"
#include "RepairFixture.h"
#include "RoutingFixture.h"
#include "SettingsFixture.h"
#include "SupportFixture.h"
#include "backend/SupportNotices.h"
#include "connect/AppStateStore.h"
#include "i18n/Locales.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "ui/screens/onboarding/FirstRunPageModels.h"
#include "ui/shell/ServiceRegistry.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/theme/Theme.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "vornak-screenshot: %s\n", qPrintable(message));
    return 1;
}

// Lets the scene settle: a few rounds of events and frames.
void settle(QQuickWindow& window, int frames) {
    for (int i = 0; i < frames; ++i) {
        window.requestUpdate();
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// The element named `name` under `root`: a QML child, or an item a repeater made (those are only
// in the item tree).
QQuickItem* findNamed(QQuickItem* root, const QString& name) {
    if (auto* found = root->findChild<QQuickItem*>(name)) return found;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool software = [&] {
        for (int i = 1; i < argc; ++i)
            if (QByteArray(argv[i]) == "--software") return true;
        return false;
    }();
    QQuickWindow::setGraphicsApi(software ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("fixture"), QStringLiteral("JSON fixture"));
    QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("PNG file to write"), QStringLiteral("file"));
    QCommandLineOption componentOpt(QStringLiteral("component"), QStringLiteral("Module/Type"), QStringLiteral("name"));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("WIDTHxHEIGHT"), QStringLiteral("size"));
    QCommandLineOption themeOpt(QStringLiteral("theme"), QStringLiteral("light, dark or system"),
                                QStringLiteral("code"));
    QCommandLineOption languageOpt(QStringLiteral("language"), QStringLiteral("saved language code"),
                                   QStringLiteral("code"));
    QCommandLineOption scaleOpt(QStringLiteral("text-scale"), QStringLiteral("text scale factor"),
                                QStringLiteral("factor"));
    QCommandLineOption softwareOpt(QStringLiteral("software"), QStringLiteral("software renderer"));
    parser.addOptions({outOpt, componentOpt, sizeOpt, themeOpt, languageOpt, scaleOpt, softwareOpt});
    parser.process(app);

    QJsonObject fixture;
    if (!parser.positionalArguments().isEmpty()) {
        QFile file(parser.positionalArguments().first());
        if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + file.fileName());
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (!doc.isObject()) return fail(QStringLiteral("fixture is not a JSON object: ") + error.errorString());
        fixture = doc.object();
    }
    auto pick = [&](const QCommandLineOption& opt, const char* key, const QString& fallback) {
        if (parser.isSet(opt)) return parser.value(opt);
        const QJsonValue v = fixture.value(QLatin1String(key));
        return v.isString() ? v.toString() : fallback;
    };
    const QString component = pick(componentOpt, "component", {});
    const QString out = pick(outOpt, "out", QStringLiteral("screenshot.png"));
    const QString theme = pick(themeOpt, "theme", QStringLiteral("light"));
    const QString language = pick(languageOpt, "language", QStringLiteral("ru"));
    int width = fixture.value(QLatin1String("width")).toInt(460);
    int height = fixture.value(QLatin1String("height")).toInt(880);
    if (parser.isSet(sizeOpt)) {
        const QStringList parts = parser.value(sizeOpt).split(QLatin1Char('x'));
        if (parts.size() != 2) return fail(QStringLiteral("--size wants WIDTHxHEIGHT"));
        width = parts[0].toInt();
        height = parts[1].toInt();
    }
    const qreal textScale = parser.isSet(scaleOpt) ? parser.value(scaleOpt).toDouble()
                                                   : fixture.value(QLatin1String("textScale")).toDouble(1.0);
    const qsizetype slash = component.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || width <= 0 || height <= 0) return fail(QStringLiteral("need a component Module/Type and a size"));
    const QString module = component.left(slash);
    const QString type = component.mid(slash + 1);

    vornak::Theme& themeObject = vornak::Theme::instance();
    themeObject.setAnimationsEnabled(false);
    themeObject.setThemeCode(theme);
    // The one language source: the catalogue's texts and the theme's direction both follow it.
    vornak::setLanguageProvider([saved = vornak::parseLanguageCode(language)] { return std::optional(saved); });
    themeObject.setTextScale(textScale);
    vornak::ServiceRegistry::instance().registerFakes(fixture.value(QLatin1String("services")).toObject());
    // Pages that store a choice (a picked language) write to a scratch folder, never to the user's files, and
    // lead nowhere.
    QTemporaryDir scratchDir;
    vornak::KeyValueStore scratchStore(scratchDir.filePath(QStringLiteral("prefs.json")));
    vornak::Preferences scratchPrefs(scratchStore);
    vornak::AppStateStore scratchState(&scratchPrefs);
    scratchState.setLanguageCode(vornak::parseLanguageCode(language));
    vornak::FirstRunPageModels::instance().env = [&] {
        vornak::FirstRunEnv env;
        env.prefs = &scratchPrefs;
        env.state = &scratchState;
        return env;
    };

    // The routing page's scratch services, when the fixture shows it.
    std::unique_ptr<vornak::RoutingFixture> routing;
    if (fixture.contains(QLatin1String("routing")))
        routing = std::make_unique<vornak::RoutingFixture>(fixture.value(QLatin1String("routing")).toObject(),
                                                           scratchPrefs, scratchState);

    // The account pages' fake services, when the fixture shows one of them.
    std::unique_ptr<vornak::AccountFixture> account;
    if (fixture.contains(QLatin1String("account")))
        account = std::make_unique<vornak::AccountFixture>(fixture.value(QLatin1String("account")).toObject());
    // The plan screens' services, when the fixture shows one of them.
    std::unique_ptr<vornak::PlanFixture> plan;
    if (fixture.contains(QLatin1String("plan")))
        plan = std::make_unique<vornak::PlanFixture>(fixture.value(QLatin1String("plan")).toObject());
    // The home notices' services, when the fixture shows them.
    std::unique_ptr<vornak::NoticesFixture> notices;
    if (fixture.contains(QLatin1String("notices")))
        notices = std::make_unique<vornak::NoticesFixture>(fixture.value(QLatin1String("notices")).toObject());

    // The settings pages' scratch services, when the fixture shows one.
    std::unique_ptr<vornak::SettingsFixture> settings;
    if (fixture.contains(QLatin1String("settings")))
        settings = std::make_unique<vornak::SettingsFixture>(fixture.value(QLatin1String("settings")).toObject(),
                                                             scratchPrefs, scratchState,
                                                             routing ? &routing->routing() : nullptr,
                                                             routing ? &routing->packs() : nullptr);

    // The more tab's and the update screens' scratch services, when the fixture shows one.
    std::unique_ptr<vornak::MoreFixture> more;
    if (fixture.contains(QLatin1String("more")))
        more = std::make_unique<vornak::MoreFixture>(fixture.value(QLatin1String("more")).toObject(), scratchPrefs,
                                                     scratchState);

    // The support chat's and the notifications feed's scripted services.
    vornak::SupportFixture support(fixture);

    // The repair sheet's, the tip's and the network check's models.
    vornak::RepairFixture repair(fixture);
    // The country lists' and their sheets' models.
    vornak::CountriesFixture countries(fixture);

    QQmlEngine engine;
    vornak::prepareUiEngine(engine);
    repair.expose(engine);
    countries.expose(engine);
    // The page sits on the theme's background, mirrored for right-to-left languages.
    const QByteArray source = QStringLiteral(
                                  "import QtQuick\nimport Vornak.Ui\nimport %1\n"
                                  "Rectangle {\n"
                                  "  color: Theme.palette.background\n"
                                  "  LayoutMirroring.enabled: Theme.rtl\n"
                                  "  LayoutMirroring.childrenInherit: true\n"
                                  "  %2 { anchors.fill: parent }\n"
                                  "}\n")
                                  .arg(module, type)
                                  .toUtf8();
    QQmlComponent qml(&engine);
    qml.setData(source, QUrl(QStringLiteral("qrc:/vornak-screenshot/Root.qml")));
    QObject* rootObject = qml.create();
    auto* rootItem = qobject_cast<QQuickItem*>(rootObject);
    if (!rootItem) return fail(qml.errorString());

    QQuickWindow window;
    window.setColor(themeObject.palette()->background());
    window.resize(width, height);
    rootItem->setParentItem(window.contentItem());
    rootItem->setSize(QSizeF(width, height));
    window.show();
    // Without activation nothing can hold the keyboard focus, and no focus ring would show.
    window.requestActivate();
    settle(window, 4);
    // A support notice arriving while the page shows, for the shell's banner.
    if (const QJsonObject notice = fixture.value(QLatin1String("supportNotice")).toObject(); !notice.isEmpty()) {
        vornak::SupportNotices::instance().send({notice.value(QLatin1String("title")).toString(),
                                                 notice.value(QLatin1String("body")).toString(),
                                                 notice.value(QLatin1String("label")).toString()});
        settle(window, 4);
    }
    if (routing) {
        routing->act(rootItem);
        settle(window, 4);
    }
    if (settings) {
        settings->act(rootItem);
        settle(window, 4);
    }
    if (more) {
        more->act(rootItem);
        settle(window, 4);
    }

    support.act(rootItem);
    settle(window, 4);
    if (const QString focus = fixture.value(QLatin1String("focus")).toString(); !focus.isEmpty()) {
        auto* target = findNamed(rootItem, focus);
        if (!target) return fail(QStringLiteral("no element named ") + focus);
        // Rows take the focus through their focus wrapper.
        if (auto* wrapper = target->property("focusTarget").value<QQuickItem*>()) target = wrapper;
        target->forceActiveFocus(Qt::TabFocusReason);
    }
    if (const QString hover = fixture.value(QLatin1String("hover")).toString(); !hover.isEmpty()) {
        auto* target = findNamed(rootItem, hover);
        if (!target) return fail(QStringLiteral("no element named ") + hover);
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QMouseEvent move(QEvent::MouseMove, at, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
    }
    settle(window, 6);
    const QImage image = window.grabWindow();
    if (image.isNull()) return fail(QStringLiteral("the window could not be grabbed"));
    if (!image.save(out)) return fail(QStringLiteral("cannot write ") + out);
    std::printf("%s %dx%d\n", qPrintable(QFileInfo(out).absoluteFilePath()), image.width(), image.height());
    delete rootObject;
    return 0;
}
