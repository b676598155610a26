#pragma once
// The main shell's rules as QML sees them (`ShellRules`): the tab entries, the layout choice, the
// hero's centre, the sidebar's plan card and what a back request does at a tab root.
#include "common/LibraryExport.h"
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

namespace vornak {

class VORNAK_SCREENS_EXPORT ShellRulesObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShellRules)
    QML_SINGLETON

public:
    static ShellRulesObject* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE bool usesSidebar(qreal width) const;
    // The four entries in branch order: {"index", "label", "accessibleLabel", "icon", "unread",
    // "selected", "dot"}.
    Q_INVOKABLE QVariantList tabs(int currentTab, qint64 unreadNotifications, qint64 unreadSupport,
                                  bool updateAvailable) const;
    // A number, or null for no centre.
    Q_INVOKABLE QVariant heroCentreX(qreal shellWidth, qreal sidebarInset, qreal leftInset, bool rightToLeft) const;
    // The card of a session (its JSON; an empty map for none): {"shortText", "longText", "warning"},
    // or an empty map for no card.
    Q_INVOKABLE QVariantMap planCard(const QVariantMap& session) const;
    // "closeTip", "goHome" or "hideWindow".
    Q_INVOKABLE QString backAtRoot(int currentTab, bool tipShowing) const;
    // Whether a tap on `tapped` resets its branch to the root page.
    Q_INVOKABLE bool tapResetsBranch(int currentTab, int tapped) const;
    Q_INVOKABLE QString updateNoticeLabel() const;

private:
    ShellRulesObject() = default;
};

}  // namespace vornak
