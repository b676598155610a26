#pragma once
// What the buttons of the first-run pages do (language, welcome, privacy text, VPN priming) and
// where the app goes after a sign-in. The pages bind to these models; the models reach the router
// and the services through `FirstRunEnv`, so they run in tests without a window.
#include "common/LibraryExport.h"
#include "i18n/Locales.h"
#include "storage/PreferenceValues.h"
#include "ui/screens/onboarding/LaunchDestination.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class AppStateStore;
class Preferences;
class Router;

struct FirstRunEnv {
    Preferences* prefs = nullptr;    // none: the process-wide preferences
    AppStateStore* state = nullptr;  // none: the process-wide store
    Router* router = nullptr;        // none: the app's router
    // The page is still on screen.
    std::function<bool()> mounted = [] { return true; };
    std::function<QCoro::Task<LaunchDestination>()> afterLanguage;
    std::function<QCoro::Task<LaunchDestination>()> computeDestination;
    std::function<bool()> isSignedIn = [] { return false; };
    std::function<void(const QString&)> toast = [](const QString&) {};
    std::function<void(const QString&)> log;
    // Runs after the next frame.
    std::function<void(std::function<void()>)> afterFrame;
    // The moment the VPN priming was confirmed (the home controller connects once soon after).
    std::function<void()> primingConfirmed = [] {};
};

// Stores the language and, while the app state store is open, switches the interface to it.
void applyLanguageCode(LanguageCode code, Preferences& prefs, AppStateStore& state);
LanguageCode languageCodeForPick(VnLang lang);

// Never on this platform: the VPN needs no permission that the system asks for.
QCoro::Task<bool> needsVpnPriming();
// "/vpn-priming" when priming is needed, else "/home"; nowhere when the page went away meanwhile.
QCoro::Task<> goAfterSignIn(FirstRunEnv env);
// The residence page's save: back where it was opened from (the settings), else on after sign-in.
QCoro::Task<> residenceSaved(FirstRunEnv env);
// Stacks the sign-in page (a push, not a replacement).
void goToLoginWith(Router& router);

// The welcome page's continuation: accepts the privacy text and goes on to the next page.
QCoro::Task<> acceptPrivacy(FirstRunEnv env, std::function<void(LaunchDestination)> onDestination = {});

class VORNAK_SCREENS_EXPORT LanguagePageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int picked READ pickedIndex NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit LanguagePageModel(FirstRunEnv env, QObject* parent = nullptr);
    std::optional<VnLang> picked() const { return picked_; }
    int pickedIndex() const { return picked_ ? static_cast<int>(*picked_) : -1; }
    bool busy() const { return busy_; }

    QCoro::Task<> pick(VnLang lang);
    // Nothing while no language is picked or while busy.
    QCoro::Task<> continueNext();

signals:
    void changed();

private:
    FirstRunEnv env_;
    std::optional<VnLang> picked_;
    bool busy_ = false;
};

class VORNAK_SCREENS_EXPORT WelcomePageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString running READ running NOTIFY changed)

public:
    explicit WelcomePageModel(FirstRunEnv env, QObject* parent = nullptr);
    // "", "start" or "account".
    QString running() const { return running_; }
    // Both buttons continue the same way; while one runs, a press does nothing.
    QCoro::Task<> finishStep(bool startButton);
    // The link to the privacy text.
    void openPrivacy();

signals:
    void changed();

private:
    FirstRunEnv env_;
    QString running_;
};

// The privacy text: Russian for the Russian interface, English for every other language.
class PrivacyTextLoader {
public:
    explicit PrivacyTextLoader(QString assetsRoot) : root_(std::move(assetsRoot)) {}
    static QString assetFor(VnLang lang);
    // Throws when the asset cannot be read (the global error hook logs it; the page keeps no text).
    QString load(VnLang lang) const;

private:
    QString root_;
};

class VORNAK_SCREENS_EXPORT PrimingPageModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit PrimingPageModel(FirstRunEnv env, QObject* parent = nullptr);
    bool busy() const { return busy_; }
    void done();

signals:
    void changed();

private:
    FirstRunEnv env_;
    bool busy_ = false;
};

}  // namespace vornak
