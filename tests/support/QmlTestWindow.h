#pragma once
// A QML page shown in a real window for behaviour tests (offscreen platform): finding its items
// by object name, keys as the keyboard sends them, and mouse clicks.
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QQmlEngine;

namespace vornak::test {

class QmlTestWindow {
public:
    ~QmlTestWindow() { close(); }

    // Creates `qml` (a whole document) with `engine` and shows it in a width × height window,
    // active so that it can hold the keyboard focus. The page's errors fail the test.
    void show(QQmlEngine& engine, const QByteArray& qml, int width = 460, int height = 880);
    // Destroys the page and its window.
    void close();

    QQuickItem* root() const { return root_; }
    QQuickWindow* window() const { return window_.get(); }
    // The page's item with this object name (a test failure when there is none).
    QQuickItem* item(const char* name) const;
    // The item with this object name anywhere in the window's item tree (what repeaters, sheets and
    // dialogs make is not among the page's children), or null.
    QQuickItem* find(const QString& name) const;
    // An integer property of the page's root (a counter the page's callbacks raise).
    int count(const char* name) const { return root_->property(name).toInt(); }
    QQuickItem* focused() const { return window_->activeFocusItem(); }

    // A key as the keyboard sends it, with or without the auto-repeat flag; `tap` presses and releases.
    void key(QEvent::Type type, int code, bool autoRepeat = false);
    void tap(int code);
    // What `nameOfFocus` reads at the start and after each of `steps` - 1 Tab presses.
    QStringList tabWalk(int steps, const std::function<QString()>& nameOfFocus);
    QPoint pointIn(QQuickItem* target, qreal fx = 0.5, qreal fy = 0.5) const;
    void click(QQuickItem* target, qreal fx = 0.5, qreal fy = 0.5);

private:
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
};

}  // namespace vornak::test
