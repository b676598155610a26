#pragma once
// The access banner's button on the home screen: the devices page or the paywall (the session is
// re-read when the user comes back), a screen of the app's own links, or a web page. The app runs
// elevated, so only https pages with a host leave it, and only through the browser opener.
#include "backend/SessionData.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

// What the button reaches; the home controller is one.
class AccessCtaHost {
public:
    virtual ~AccessCtaHost() = default;
    // Opens a page by route; once the person has come back from it, re-reads the session.
    virtual QCoro::Task<> openPageThenSync(QString route) = 0;
    // False for a name that is no screen.
    virtual bool openScreenByName(const QString& name) = 0;
    // The support address of the current account's session.
    virtual std::optional<QString> supportAddress() const = 0;
    // Hands a web page to the browser; false when refused or not opened.
    virtual bool openExternal(const QString& address) = 0;
};

// A link of the app's own scheme "vornak" (trimmed, scheme in any case).
bool isOwnSchemeLink(const QString& link);
// "https" with a non-empty host: the only pages from outside that the app opens.
bool isOpenableWebAddress(const QString& address);

QCoro::Task<> performAccessCta(AccessCta cta, AccessCtaHost& host);

}  // namespace vornak
