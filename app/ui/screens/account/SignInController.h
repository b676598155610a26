#pragma once
// The sign-in page's form: its one state record, the submit with its local checks, the retry after
// an endpoint refresh, and the way on after a successful sign-in. It reaches the backend, the
// router and the toasts through `SignInEnv`, so it runs in tests without a window.
#include "common/LibraryExport.h"
#include "backend/SignIn.h"
#include "common/Async.h"
#include "i18n/UiStrings.h"
#include "ui/screens/account/AccountFormRules.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

struct SignInFormState {
    bool busy = false;
    bool obscurePassword = true;
    std::optional<QString> errorMessage;

    struct Changes {
        std::optional<bool> busy;
        std::optional<bool> obscurePassword;
        std::optional<std::optional<QString>> errorMessage;  // an empty optional inside clears it
    };
    SignInFormState copyWith(const Changes& c) const {
        SignInFormState next = *this;
        if (c.busy) next.busy = *c.busy;
        if (c.obscurePassword) next.obscurePassword = *c.obscurePassword;
        if (c.errorMessage) next.errorMessage = *c.errorMessage;
        return next;
    }
    bool operator==(const SignInFormState&) const = default;
};

// What both account pages reach outside themselves.
struct SignInEnv {
    std::function<QCoro::Task<LoginResult>(QString email, QString password)> login;
    // The retry delay the last refused sign-in carried, in seconds.
    std::function<std::optional<qint64>()> retryAfter = [] { return std::optional<qint64>(); };
    // Refreshes the backend endpoint list; true when it worked.
    std::function<QCoro::Task<bool>()> refreshEndpoints;
    // Mark a request the user waits for (the connection-attempt line follows them).
    std::function<void()> beginUserRequest = [] {};
    std::function<void()> endUserRequest = [] {};
    std::function<QCoro::Task<>()> syncSession;
    std::function<void()> startPostSignInServices = [] {};
    std::function<bool()> residenceSettled = [] { return false; };
    std::function<QCoro::Task<>()> goAfterSignIn;
    std::function<void(const QString& path)> go = [](const QString&) {};
    std::function<void(const QString& path)> push = [](const QString&) {};
    std::function<void()> pop = [] {};
    std::function<void(const QString& text)> toast = [](const QString&) {};
    // Opens a web page in the browser (failures are dropped).
    std::function<void(const QString& address)> openExternal = [](const QString&) {};
    std::function<std::shared_ptr<const UiStrings>()> strings;

    // The registration step.
    std::function<QCoro::Task<RequestCodeOutcome>(QString email)> requestRegisterCode;
    std::function<QCoro::Task<RegisterOutcome>(QString email, QString password, QString code)> registerAccount;
    // Stores an empty residence country and "onboarding not passed" for a new account.
    std::function<void()> resetNewAccountSteps = [] {};
};

// The app's services.
SignInEnv defaultSignInEnv();

// Runs a sign-in as a request the user waits for; a `network` failure is retried once when an
// endpoint refresh found a way to the backend.
QCoro::Task<LoginResult> signInAsUserRequest(SignInEnv env, QString email, QString password);

// What a later part of the app starts once an account is signed in (support inbox, push events).
// Nothing until those services exist.
struct PostSignInServices {
    std::function<void()> startSupportInbox = [] {};
    std::function<QCoro::Task<>()> pollPushEvents;
};
void setPostSignInServices(PostSignInServices services);
void startPostSignInServices();

class VORNAK_SCREENS_EXPORT SignInController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool signUpInApp READ signUpInApp CONSTANT)

public:
    explicit SignInController(QObject* parent = nullptr);
    explicit SignInController(SignInEnv env, QObject* parent = nullptr);
    ~SignInController() override;

    const SignInFormState& state() const { return state_; }
    bool busy() const { return state_.busy; }
    bool obscurePassword() const { return state_.obscurePassword; }
    QString errorText() const { return state_.errorMessage.value_or(QString()); }
    bool signUpInApp() const { return signUpInApp_; }
    void setSignUpInApp(bool on) { signUpInApp_ = on; }

    QCoro::Task<> submitSignIn(QString email, QString password);
    Q_INVOKABLE void submit(const QString& email, const QString& password);
    Q_INVOKABLE void togglePassword();
    Q_INVOKABLE void openAccountPage();
    // In-app sign-up opens the registration page; otherwise the site's account page.
    Q_INVOKABLE void signUp();

signals:
    void stateChanged();

private:
    QCoro::Task<> finishSignIn(SignInEnv env, LifetimeGuard::Watch watch);
    void change(const SignInFormState::Changes& c);

    SignInEnv env_;
    SignInFormState state_;
    bool signUpInApp_ = kSignUpMode == SignUpMode::inApp;
    LifetimeGuard guard_;
};

}  // namespace vornak
