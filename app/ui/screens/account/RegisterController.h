#pragma once
// The in-app registration's two steps: the code request (with its resend countdown on the app
// clock) and the account creation, which signs the new account in.
#include "common/LibraryExport.h"
#include "common/Clock.h"
#include "ui/screens/account/SignInController.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class RegisterStep { email, code };

struct RegisterFormState {
    RegisterStep step = RegisterStep::email;
    QString email;
    bool busy = false;
    bool obscurePassword = true;
    std::optional<QString> errorMessage;
    std::optional<QString> info;
    int resendSeconds = 0;

    struct Changes {
        std::optional<RegisterStep> step;
        std::optional<QString> email;
        std::optional<bool> busy;
        std::optional<bool> obscurePassword;
        std::optional<std::optional<QString>> errorMessage;
        std::optional<std::optional<QString>> info;
        std::optional<int> resendSeconds;
    };
    RegisterFormState copyWith(const Changes& c) const;
    bool operator==(const RegisterFormState&) const = default;
};

class VORNAK_SCREENS_EXPORT RegisterController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY stateChanged)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY stateChanged)

public:
    static constexpr int kResendSeconds = 60;

    explicit RegisterController(QObject* parent = nullptr);
    explicit RegisterController(SignInEnv env, QObject* parent = nullptr);
    ~RegisterController() override;

    const RegisterFormState& state() const { return state_; }
    bool codeStep() const { return state_.step == RegisterStep::code; }
    QString email() const { return state_.email; }
    bool busy() const { return state_.busy; }
    bool obscurePassword() const { return state_.obscurePassword; }
    QString errorText() const { return state_.errorMessage.value_or(QString()); }
    // The line above the code field.
    QString infoLine() const;
    int resendSeconds() const { return state_.resendSeconds; }

    QCoro::Task<> requestCode(QString email);
    QCoro::Task<> submitCode(QString code, QString password);
    Q_INVOKABLE void request(const QString& email);
    Q_INVOKABLE void submit(const QString& code, const QString& password);
    Q_INVOKABLE void changeEmail();
    Q_INVOKABLE void togglePassword();
    Q_INVOKABLE void resend();
    // Back to the sign-in page that opened this one.
    Q_INVOKABLE void close() { env_.pop(); }

signals:
    void stateChanged();

private:
    void change(const RegisterFormState::Changes& c);
    void startCountdown();
    void stopCountdown();
    void openSite(const QString& address);

    SignInEnv env_;
    RegisterFormState state_;
    PeriodicTimer countdown_;
    LifetimeGuard guard_;
};

}  // namespace vornak
