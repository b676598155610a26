#pragma once
// Stands in for the root application object until the app shell exists: a QML item with the
// program's name inside the main window.
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace vornak {

class PlaceholderRootApp final : public QObject {
public:
    explicit PlaceholderRootApp(QQuickWindow* window);
    ~PlaceholderRootApp() override;
    QQmlEngine* engine() const { return engine_.get(); }
    // How many were created in this process (the special modes must create none).
    static int instancesCreated();

private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickItem> root_;
};

}  // namespace vornak
