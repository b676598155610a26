#include "ui/shell/ConfirmDialog.h"

#include "ui/shell/Overlays.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <stdexcept>

namespace vornak {

QCoro::Task<bool> showConfirmDialog(QQuickItem* context, QString title, QString body, QString confirmLabel,
                                    QString cancelLabel, ConfirmDialogStyle style) {
    ContentBuilder builder = [=](QQuickItem* area) -> QQuickItem* {
        QQmlEngine* engine = qmlEngine(area);
        if (!engine) throw std::logic_error("a confirmation needs the interface's engine");
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Ui/ConfirmDialog.qml")));
        QVariantMap initial{{QStringLiteral("title"), title},
                            {QStringLiteral("body"), body},
                            {QStringLiteral("confirmLabel"), confirmLabel},
                            {QStringLiteral("textButtons"), style.textButtons},
                            {QStringLiteral("focusCancel"), style.focusCancel}};
        if (!cancelLabel.isEmpty()) initial.insert(QStringLiteral("cancelLabel"), cancelLabel);
        QObject* made = component.createWithInitialProperties(initial, engine->rootContext());
        auto* item = qobject_cast<QQuickItem*>(made);
        if (!item) {
            delete made;
            throw std::runtime_error(component.errorString().toStdString());
        }
        return item;
    };
    auto shown = showScaleDialog(context, std::move(builder));
    const auto result = co_await shown;
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

}  // namespace vornak
