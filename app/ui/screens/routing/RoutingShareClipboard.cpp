/*
 * Moves plain text to and from Qt's clipboard through one shared object, after checking that a
 * QGuiApplication is running, without which Qt has no clipboard to give: copying then throws,
 * while reading yields an empty string.
 */
#include "ui/screens/routing/RoutingShareClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace vornak {

namespace {

class SystemClipboard final : public RoutingShareClipboard {
public:
    void copy(const QString& text) override {
        QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? QGuiApplication::clipboard()
                                    : nullptr;
        if (!clipboard) throw std::runtime_error("no clipboard without the interface");
        clipboard->setText(text, QClipboard::Clipboard);
    }
    QString read() override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
        const QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
    }
};

}  // namespace

RoutingShareClipboard& RoutingShareClipboard::system() {
    // Built at the first call and kept by this function; callers borrow the reference.
    static SystemClipboard clipboard;
    return clipboard;
}

}  // namespace vornak
