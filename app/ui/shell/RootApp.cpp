#include "ui/shell/RootApp.h"

#include "connect/AppStateStore.h"
#include "i18n/LanguageChanges.h"
#include "i18n/Locales.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/UiEngine.h"
#include "ui/shell/WindowOps.h"
#include "ui/shell/theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace vornak {

bool rootAppRebuildTest(const AppState& previous, const AppState& next) {
    return previous.themeCode != next.themeCode || previous.languageCode != next.languageCode;
}

RootApp::RootApp(QQuickWindow* window, QQmlEngine* engine, std::unique_ptr<WindowOps> ops)
    : ops_(ops ? std::move(ops) : std::make_unique<QWindowOps>(window)) {
    if (!engine) {
        ownEngine_ = std::make_unique<QQmlEngine>();
        engine = ownEngine_.get();
    }
    prepareUiEngine(*engine);
    // Creating the store makes it the process-wide one.
    AppStateStore& s = AppStateStore::instance();
    apply(s.state());
    changes_ = s.subscribe([this](const AppState& next) {
        if (shown_ && !rootAppRebuildTest(*shown_, next)) return;
        apply(next);
    });

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Ui/RootFrame.qml")));
    QObject* object = component.beginCreate(engine->rootContext());
    frame_ = qobject_cast<QQuickItem*>(object);
    if (!frame_) {
        delete object;
        qWarning("the app frame did not load: %s", qPrintable(component.errorString()));
        return;
    }
    frame_->setParent(this);
    frame_->setParentItem(window->contentItem());
    frame_->setProperty("windowOps", QVariant::fromValue(ops_.get()));
    component.completeCreate();
}

RootApp::~RootApp() {
    changes_.reset();
    delete frame_.data();
}

AppStateStore& RootApp::store() const { return AppStateStore::instance(); }

Navigator* RootApp::navigator() const {
    return frame_ ? frame_->property("navigator").value<Navigator*>() : nullptr;
}

void RootApp::setPage(QQuickItem* page) {
    if (frame_) frame_->setProperty("page", QVariant::fromValue(page));
}

void RootApp::apply(const AppState& state) {
    const bool newLanguage = !shown_ || shown_->languageCode != state.languageCode;
    shown_ = state;
    Theme::instance().setThemeCode(themeCodeText(state.themeCode));
    if (!newLanguage) return;
    // The locale is always the app's own choice, never left to the platform.
    const LocaleId locale = resolveLocale(localeForLanguage(state.languageCode), appSupportedLocales());
    QLocale::setDefault(QLocale(locale.toString()));
    // The store is the language source itself; its readers (texts, direction) read it again.
    notifyLanguageChanged();
}

}  // namespace vornak
