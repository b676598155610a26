#include "ui/shell/TextQuestion.h"

#include "ui/shell/Overlays.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <stdexcept>

namespace vornak {

QCoro::Task<std::optional<QString>> askText(QQuickItem* context, TextQuestion question, QString prefilled) {
    ContentBuilder builder = [=](QQuickItem* area) -> QQuickItem* {
        QQmlEngine* engine = qmlEngine(area);
        if (!engine) throw std::logic_error("a text question needs the interface's engine");
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Ui/TextQuestionDialog.qml")));
        QVariantMap initial{{QStringLiteral("title"), question.title}, {QStringLiteral("value"), prefilled}};
        if (!question.confirmLabel.isEmpty()) initial.insert(QStringLiteral("confirmLabel"), question.confirmLabel);
        if (!question.cancelLabel.isEmpty()) initial.insert(QStringLiteral("cancelLabel"), question.cancelLabel);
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
    if (!result || result->typeId() != QMetaType::QString) co_return std::nullopt;
    co_return result->toString().trimmed();
}

QCoro::Task<> askTextAndApply(QQuickItem* context, TextQuestion question, QString prefilled,
                              std::function<void(const QString&)> apply) {
    auto asking = askText(context, std::move(question), std::move(prefilled));
    const std::optional<QString> answer = co_await asking;
    if (answer && !answer->isEmpty() && apply) apply(*answer);
}

}  // namespace vornak
