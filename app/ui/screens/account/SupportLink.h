#pragma once
// Where the support link of the signed-out pages leads: the backend's support address when it is
// a plain web page, else the product site's own support page. Messenger addresses never open from
// here, since a user without an account there would land on a dead end.
#include "common/LibraryExport.h"
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace vornak {

class UrlLauncher;

struct SupportLinkSettings {
    QString siteUrl;  // the product site's address; empty: the build's
    QStringList messengerDomains = {QStringLiteral("t.me"),         QStringLiteral("telegram.me"),
                                    QStringLiteral("telegram.org"), QStringLiteral("telegram.dog"),
                                    QStringLiteral("wa.me"),        QStringLiteral("whatsapp.com")};
};

// The product site's address with `path` ("/lk/", "/lk/support.html") in place of its own path.
QString siteAddress(const QString& siteUrl, const QString& path);
// The account page of the product site.
QString accountPageAddress(const QString& siteUrl = QString());
// The trimmed address when it is https with a host, else empty.
QString normalizeSupportUrl(const QString& text);
bool isMessengerLink(const QString& text, const QStringList& messengerDomains = SupportLinkSettings().messengerDomains);
QString supportPageAddress(const QString& configured, const SupportLinkSettings& settings = {});
// Opens the address in the browser; a refusal or a failure to launch is dropped without a word.
void openSupportLink(const QString& address, UrlLauncher& launcher);

// The card's model: the address follows the app configuration's support address.
class VORNAK_SCREENS_EXPORT SupportLinkModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)

public:
    explicit SupportLinkModel(QObject* parent = nullptr);
    ~SupportLinkModel() override;
    QString address() const { return address_; }
    Q_INVOKABLE void open();
    // Tests put a launcher in place of the system's.
    void setLauncher(UrlLauncher* launcher) { launcher_ = launcher; }

signals:
    void addressChanged();

private:
    void refresh(const QString& configured);

    QString address_;
    UrlLauncher* launcher_ = nullptr;
    struct Listening;
    std::unique_ptr<Listening> listening_;
};

}  // namespace vornak
