#pragma once
// A yes-or-no question over the window, asked through the scale dialog. Only an explicit yes
// counts: the other button, Escape and a tap beside the dialog all answer false.
#include <QQuickItem>
#include <QString>

#include <qcoro/qcorotask.h>

namespace vornak {

// The look of a question. `textButtons`: on the surface colour with two text buttons, the
// confirming one in the error colour (a question whose yes removes or stops something).
// `focusCancel`: the button that keeps things as they are holds the focus when it opens.
struct ConfirmDialogStyle {
    bool textButtons = false;
    bool focusCancel = false;
};

// An empty `cancelLabel` takes the catalogue's cancel text. Throws like `showScaleDialog` when
// `context` has no engine or navigator above it.
QCoro::Task<bool> showConfirmDialog(QQuickItem* context, QString title, QString body, QString confirmLabel,
                                    QString cancelLabel = QString(), ConfirmDialogStyle style = {});

}  // namespace vornak
