#pragma once
// The welcome, privacy and priming screens as QML sees them, over the start-up flow's page models.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "i18n/Locales.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace vornak {

class WelcomePageModel;
class PrimingPageModel;

class VORNAK_SCREENS_EXPORT WelcomeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "", "start" or "account": the button whose step runs; both are disabled meanwhile.
    Q_PROPERTY(QString busy READ busy NOTIFY changed)

public:
    explicit WelcomeScreenState(QObject* parent = nullptr);
    ~WelcomeScreenState() override;

    QString busy() const;
    Q_INVOKABLE bool isWide(double width) const;
    Q_INVOKABLE double heroWidth(double width) const;

    Q_INVOKABLE void finishStep(const QString& button);
    Q_INVOKABLE void openPrivacy();

signals:
    void changed();

private:
    LifetimeGuard guard_;
    std::unique_ptr<WelcomePageModel> model_;
};

// The privacy screen's policy text, read once when the page opens, and its accept button.
class VORNAK_SCREENS_EXPORT PrivacyPageText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // The Markdown as rich text in the page's styles: "bodyFamily", "headingFamily", "primary",
    // "secondary", "tertiary", "accent" come from the page.
    Q_PROPERTY(QString html READ html NOTIFY textChanged)
    Q_PROPERTY(QVariantMap styles READ styles WRITE setStyles NOTIFY textChanged)

public:
    explicit PrivacyPageText(QObject* parent = nullptr);
    ~PrivacyPageText() override;

    QString text() const { return text_; }
    QString html() const;
    QVariantMap styles() const { return styles_; }
    void setStyles(const QVariantMap& styles);

    Q_INVOKABLE void load();
    // Opens a tapped link; an address that does not parse, or that cannot be opened, is let go.
    Q_INVOKABLE void openLink(const QString& address);
    // The accept button of the privacy page shown as the only page.
    Q_INVOKABLE void accept();

signals:
    void textChanged();

private:
    QString text_;
    QVariantMap styles_;
    LifetimeGuard guard_;
};

// The built-in policy for an interface language (Russian has its own; every other reads English).
QString readPrivacyAsset(VnLang lang);

class VORNAK_SCREENS_EXPORT PrimingScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit PrimingScreenState(QObject* parent = nullptr);
    ~PrimingScreenState() override;

    bool busy() const;
    Q_INVOKABLE void done();
    Q_INVOKABLE bool phoneWording(double width, double height) const;
    Q_INVOKABLE bool centredBlock(double width) const;

signals:
    void changed();

private:
    LifetimeGuard guard_;
    std::unique_ptr<PrimingPageModel> model_;
};

}  // namespace vornak
