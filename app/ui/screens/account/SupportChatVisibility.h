#pragma once
// Whether the person can see the support chat, for the inbox that marks replies as seen and polls
// faster while it is. The chat's tab must be the active one and the app in front (or its state
// not reported yet). The watcher is a sizeless element of the chat page: it reports after the
// frame that follows a change of its tab, at once on a change of the app's state, and false when
// it goes away.
#include "common/LibraryExport.h"
#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QQuickItem>
#include <functional>
#include <optional>

namespace vornak {

bool supportChatVisible(std::optional<Qt::ApplicationState> appState, bool tabVisible);

// Where the chat's visibility goes (the support inbox); none: nowhere.
void setSupportChatVisibilitySink(std::function<void(bool)> sink);

class VORNAK_SCREENS_EXPORT SupportChatVisibility : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SupportChatVisibility(QQuickItem* parent = nullptr);
    ~SupportChatVisibility() override;

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void tabChanged();
    void report();

    bool tabVisible_ = false;
    std::optional<Qt::ApplicationState> appState_;
    QMetaObject::Connection nextFrame_;
    QMetaObject::Connection appStateChanges_;
};

}  // namespace vornak
