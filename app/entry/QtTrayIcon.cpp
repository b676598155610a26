#include "entry/QtTrayIcon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vornak {

QtTrayIcon::QtTrayIcon() : tray_(std::make_unique<QSystemTrayIcon>()), menu_(std::make_unique<QMenu>()) {
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!listener_) return;
        // The toolkit reports a press of either button as a trigger or a context request.
        if (reason == QSystemTrayIcon::Trigger) listener_({TrayEventKind::leftDown, 0});
        if (reason == QSystemTrayIcon::Context) listener_({TrayEventKind::rightDown, 0});
    });
    QObject::connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        if (messageClicked_) messageClicked_();
    });
}

QtTrayIcon::~QtTrayIcon() { tray_->hide(); }

void QtTrayIcon::setIcon(const QString& assetPath) {
    const QStringList candidates = {assetPath, QCoreApplication::applicationDirPath() + QLatin1Char('/') + assetPath,
                                    QStringLiteral(":/vornak/") + assetPath};
    for (const QString& file : candidates) {
        if (!QFileInfo::exists(file)) continue;
        tray_->setIcon(QIcon(file));
        // Shown with its first icon: an icon without a picture would be an empty slot.
        tray_->show();
        return;
    }
}

QList<TrayMenuItem> QtTrayIcon::setContextMenu(const QList<TrayMenuItem>& items) {
    auto menu = std::make_unique<QMenu>();
    QList<TrayMenuItem> out;
    for (TrayMenuItem item : items) {
        item.id = ++nextId_;
        out << item;
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.label);
        action->setEnabled(item.enabled);
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, this, [this, id] {
            if (listener_) listener_({TrayEventKind::menuItemClick, id});
        });
    }
    tray_->setContextMenu(menu.get());
    menu_ = std::move(menu);
    return out;
}

bool QtTrayIcon::showMessage(const QString& title, const QString& body) {
    // A message needs the icon on show; before its picture is set there is nowhere to show it.
    if (!tray_->isVisible() || !QSystemTrayIcon::supportsMessages()) return false;
    // Windows drops a balloon whose text is empty, so a lone title goes as the text.
    if (body.isEmpty())
        tray_->showMessage(QString(), title, tray_->icon());
    else
        tray_->showMessage(title, body, tray_->icon());
    return true;
}

void QtTrayIcon::popUpContextMenu() {
    // The toolkit shows the context menu by itself on a right click.
    if (menu_ && !menu_->isVisible()) menu_->popup(QCursor::pos());
}

}  // namespace vornak
