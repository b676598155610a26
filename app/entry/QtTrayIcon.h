#pragma once
// The tray icon on the toolkit's system tray: a QSystemTrayIcon with a context menu whose items
// carry numeric ids. Asset paths are looked up beside the program first, then in the resources.
// Its balloon messages are the app's local notifications (Windows shows them as toasts).
#include "backend/NotificationService.h"
#include "entry/TrayIcon.h"

#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vornak {

class QtTrayIcon final : public QObject, public TrayIcon, public LocalNotifier {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    void setIcon(const QString& assetPath) override;
    QList<TrayMenuItem> setContextMenu(const QList<TrayMenuItem>& items) override;
    void popUpContextMenu() override;
    void setListener(Listener listener) override { listener_ = std::move(listener); }

    bool showMessage(const QString& title, const QString& body) override;
    void setMessageClickListener(std::function<void()> listener) override { messageClicked_ = std::move(listener); }

private:
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    Listener listener_;
    std::function<void()> messageClicked_;
    int nextId_ = 0;
};

}  // namespace vornak
