#include "support/QmlTestWindow.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

namespace vornak::test {

void QmlTestWindow::show(QQmlEngine& engine, const QByteArray& qml, int width, int height) {
    close();
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Page.qml")));
    QObject* object = component.create();
    ASSERT_TRUE(object) << component.errorString().toStdString();
    root_ = qobject_cast<QQuickItem*>(object);
    ASSERT_TRUE(root_);
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(width, height);
    root_->setParentItem(window_->contentItem());
    window_->show();
    window_->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

void QmlTestWindow::close() {
    delete root_;
    root_ = nullptr;
    window_.reset();
}

QQuickItem* QmlTestWindow::item(const char* name) const {
    auto* found = root_->findChild<QQuickItem*>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
}

namespace {
QQuickItem* findIn(QQuickItem* under, const QString& name) {
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = findIn(child, name)) return found;
    }
    return nullptr;
}
}  // namespace

QQuickItem* QmlTestWindow::find(const QString& name) const {
    return window_ ? findIn(window_->contentItem(), name) : nullptr;
}

void QmlTestWindow::key(QEvent::Type type, int code, bool autoRepeat) {
    const QString text = code == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent event(type, code, Qt::NoModifier, text, autoRepeat);
    QCoreApplication::sendEvent(window_.get(), &event);
}

void QmlTestWindow::tap(int code) {
    key(QEvent::KeyPress, code);
    key(QEvent::KeyRelease, code);
}

QStringList QmlTestWindow::tabWalk(int steps, const std::function<QString()>& nameOfFocus) {
    QStringList out{nameOfFocus()};
    for (int i = 1; i < steps; ++i) {
        tap(Qt::Key_Tab);
        out << nameOfFocus();
    }
    return out;
}

QPoint QmlTestWindow::pointIn(QQuickItem* target, qreal fx, qreal fy) const {
    return target->mapToScene(QPointF(target->width() * fx, target->height() * fy)).toPoint();
}

void QmlTestWindow::click(QQuickItem* target, qreal fx, qreal fy) {
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, pointIn(target, fx, fy));
}

}  // namespace vornak::test
