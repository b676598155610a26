#pragma once
// The app's one-line text question over the window: a title, a field prefilled with a value, a
// cancelling and a confirming button. Only the confirming button (or Enter in the field) answers;
// its answer is the field's text trimmed of surrounding blanks.
#include <QQuickItem>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

struct TextQuestion {
    QString title;
    // Empty: the catalogue's save and cancel labels.
    QString confirmLabel;
    QString cancelLabel;
    bool operator==(const TextQuestion&) const = default;
};

// The trimmed answer; none when the dialog was cancelled or dismissed. Throws like
// `showScaleDialog` when `context` has no engine or navigator above it.
QCoro::Task<std::optional<QString>> askText(QQuickItem* context, TextQuestion question, QString prefilled);

// Asks, then calls `apply` with the answer unless there is none or it is empty.
QCoro::Task<> askTextAndApply(QQuickItem* context, TextQuestion question, QString prefilled,
                              std::function<void(const QString&)> apply);

}  // namespace vornak
