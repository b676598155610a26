/*
 * Puts fixed data behind the more screen, the update dialog and the mandatory update page. The
 * constructor seeds the caller's preferences and state store, then installs three service
 * providers whose callbacks do nothing, return a constant or wait on one event that is never set
 * here. act() needs the item tree already built, since it looks items up by object name to open a
 * sheet, push the dialog or start an install. The providers keep pointers to this object, the
 * preferences and the store, so all three must outlive the models that use them.
 */
#include "MoreFixture.h"

#include "ui/screens/settings/MoreScreenModel.h"
#include "ui/screens/update/MandatoryUpdateModel.h"
#include "ui/screens/update/UpdateDialogModel.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/RouteParams.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace vornak {
namespace {

// Stands in when the fixture has no "notes". It mixes headings, bulleted and numbered lists, a
// link and an image, so one picture shows how each of them is laid out.
const QString kLongNotes = QStringLiteral(
    "## Что нового\n\n"
    "- Быстрее выбирается страна при первом подключении, особенно в мобильной сети\n"
    "- Исправлен обрыв туннеля после выхода компьютера из сна\n"
    "- Поддержка чата показывает, когда ответ прочитан\n"
    "- Новые правила маршрутов для банков и госуслуг\n\n"
    "## Исправления\n\n"
    "1. Окно больше не теряет размер после смены монитора\n"
    "2. Настройка DNS сохраняется с первого раза\n"
    "3. Список программ для раздельного туннеля открывается быстрее\n\n"
    "Подробности — на [странице выпуска](https://vornak.example/releases/26.12.0).\n\n"
    "![схема](https://vornak.example/img/changes.png)\n");

// Depth-first search over the visual children, starting with root itself; the first match wins.
// root must not be null.
QQuickItem* findNamed(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findNamed(child, name)) return found;
    return nullptr;
}

}  // namespace

MoreFixture::MoreFixture(const QJsonObject& fixture, Preferences& prefs, AppStateStore& state) : fixture_(fixture) {
    update_.currentVersion = QStringLiteral("26.11.10");
    update_.version = QStringLiteral("26.12.0");
    // Tests for the key, not for text: an empty "notes" string stays empty and gives a picture
    // without notes.
    update_.notes =
        fixture.contains(QLatin1String("notes")) ? fixture.value(QLatin1String("notes")).toString() : kLongNotes;
    update_.releasePageUrl = QUrl(QStringLiteral("https://vornak.example/releases/26.12.0"));
    update_.installerUrl = QUrl(QStringLiteral("https://vornak.example/files/VornakSetup-26.12.0.exe"));

    (void)prefs.write(prefkeys::connectOnAppLaunch, fixture.value(QLatin1String("connectOnLaunch")).toBool());
    (void)prefs.write(prefkeys::vnResidenceLocked, fixture.value(QLatin1String("residenceLocked")).toBool());
    (void)prefs.setResidenceCountry(fixture.value(QLatin1String("residence")).toString());
    // Missing keys read as 0, false or an empty string and are written all the same, so earlier
    // values in the stores don't leak into the picture.
    state.setUnreadNotifications(fixture.value(QLatin1String("unreadNotifications")).toInt());
    state.setUnreadSupport(fixture.value(QLatin1String("unreadSupport")).toInt());
    // The flag decides only what the store offers. update_ itself is filled either way, because
    // the dialog and the gate page use it without this flag.
    if (fixture.value(QLatin1String("update")).toBool()) state.setAvailableUpdate(update_);
    state.setThemeCode(
        themeCodeFromText(fixture.value(QLatin1String("savedTheme")).toString(QStringLiteral("system"))));

    const bool loading = fixture.value(QLatin1String("loading")).toBool();
    MoreScreenServices::provider() = [this, &prefs, &state, loading] {
        MoreScreenServices s;
        s.prefs = &prefs;
        s.state = &state;
        // Set only for the loading picture: awaiting it never finishes, so the first load stays
        // open.
        if (loading) s.ready = [this]() -> QCoro::Task<> { co_await never_.wait(); };
        s.packageInfo = [] { return std::optional(PackageInfo{QStringLiteral("26.11.10"), QStringLiteral("144")}); };
        s.go = [](const QString&) {};
        s.push = [](const QString&) {};
        // Never completes, as if the pushed page were still open, so whatever awaits it doesn't go
        // on.
        s.pushUntilPopped = [this](QString) -> QCoro::Task<> { co_await never_.wait(); };
        s.toast = [](const QString&) {};
        s.showTour = [] {};
        return s;
    };
    UpdateDialogServices::provider() = [] {
        UpdateDialogServices s;
        s.skipVersion = [](const AppUpdateInfo&) {};
        s.setAvailableUpdate = [](const std::optional<AppUpdateInfo>&) {};
        s.openLink = [](const QUrl&) { return true; };
        return s;
    };

    UpdateGate::Parts parts;
    parts.prefs = &prefs;
    // The check never delivers a result, so it can't replace the verdict and release set by hand
    // below.
    parts.check = [this]() -> QCoro::Task<UpdateCheckResult> {
        co_await never_.wait();
        co_return UpdateCheckResult{};
    };
    parts.writeMarker = [](const QString&) { return true; };
    parts.removeMarker = [] {};
    parts.log = [](const QString&) {};
    gate_ = std::make_unique<UpdateGate>(parts);
    // The verdict is a mandatory block for every "gate" value. "unknown" differs only in that no
    // release is set, which leaves the page without details of the update.
    gate_->status.set(ApkGateVerdict::blockedMandatory());
    const QString gate = fixture.value(QLatin1String("gate")).toString(QStringLiteral("idle"));
    if (gate != QLatin1String("unknown")) gate_->release.set(update_);
    MandatoryUpdateServices::provider() = [this, gate] {
        MandatoryUpdateServices s;
        s.gate = gate_.get();
        // "error" fails at once, before any progress is reported. Every other value reports 456 of
        // 1000, which is 45.6 percent, and then hangs there, so the bar stands still for the
        // picture.
        s.install = [this, gate](AppUpdateInfo, UpdateProgress progress) -> QCoro::Task<AppUpdateInstallResult> {
            if (gate == QLatin1String("error")) co_return AppUpdateInstallResult::downloadFailed;
            progress(456, 1000);
            co_await never_.wait();
            co_return AppUpdateInstallResult::started;
        };
        s.openUpdate = [](const QUrl&) { return true; };
        s.openSite = [](const QString&) { return true; };
        s.log = [](const QString&) {};
        return s;
    };
}

// The first and third providers capture this, so they are emptied before gate_ and never_ are
// destroyed. Nothing earlier is put back.
MoreFixture::~MoreFixture() {
    MoreScreenServices::provider() = {};
    UpdateDialogServices::provider() = {};
    MandatoryUpdateServices::provider() = {};
}

// Does what a user's click would do. An action whose item isn't in the tree is skipped silently.
void MoreFixture::act(QQuickItem* root) {
    const QString action = fixture_.value(QLatin1String("action")).toString();
    if (QQuickItem* screen = findNamed(root, QStringLiteral("more-screen"))) {
        if (action == QLatin1String("themeSheet")) QMetaObject::invokeMethod(screen, "openThemeSheet");
        if (action == QLatin1String("languageSheet")) QMetaObject::invokeMethod(screen, "openLanguageSheet");
    }
    if (action == QLatin1String("dialog")) {
        QQuickItem* frame = findNamed(root, QStringLiteral("vn-root-frame"));
        auto* navigator = frame ? frame->property("navigator").value<Navigator*>() : nullptr;
        QQmlEngine* engine = frame ? qmlEngine(frame) : nullptr;
        if (navigator && engine) {
            // A qrc address is local, so the component loads synchronously and the page can be
            // created on the next statement.
            QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/UpdateDialogPage.qml")));
            auto* page = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("params"), QVariant::fromValue(AppUpdateDialogParams{update_})}},
                engine->rootContext()));
            // page is null if creation failed or the root object isn't an item; then nothing is
            // pushed. push() returns a task, which is detached because act() is no coroutine and
            // can't await it.
            if (page) detach(navigator->push(QStringLiteral("/app-update"), page));
        }
    }
    // Read without the constructor's "idle" default, yet the effect is the same: an absent value
    // matches neither name and no install starts. Both names start the same install; the callback
    // set in the constructor tells them apart.
    const QString gate = fixture_.value(QLatin1String("gate")).toString();
    if (gate == QLatin1String("installing") || gate == QLatin1String("error"))
        if (QQuickItem* page = findNamed(root, QStringLiteral("vn-update-gate")))
            if (auto* model = page->property("model").value<MandatoryUpdateModel*>()) model->install();
}

}  // namespace vornak
