#pragma once
// The only ways to show something over a screen for a while: a bottom sheet of the app (framed,
// counted in the sheet registry and named "vn-sheet" so that closing every sheet finds it), a
// rounded sheet, a dialog and a toast. Each sheet and dialog completes with the value it was
// closed with, or none when it was dismissed (barrier tap, drag down, Escape). QML reaches the same
// through the `Overlays` singleton, with a callback in place of the awaited result.
#include "common/LibraryExport.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ToastHost.h"

#include <QJSValue>
#include <QObject>
#include <QQmlComponent>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace vornak {

inline const QString kAppSheetName = QStringLiteral("vn-sheet");

// Makes the content of a sheet or dialog; it receives the item it goes in (whose navigator it can
// close). May throw.
using ContentBuilder = std::function<QQuickItem*(QQuickItem* sheetContext)>;

QCoro::Task<Navigator::Result> showAppSheet(QQuickItem* context, ContentBuilder builder, bool useRootNavigator = false);
QCoro::Task<Navigator::Result> showRoundedSheet(QQuickItem* context, ContentBuilder builder);
QCoro::Task<Navigator::Result> showScaleDialog(QQuickItem* context, ContentBuilder builder);

// A builder that creates `component` in its own context, inside the sheet.
ContentBuilder componentBuilder(QQmlComponent* component);

class VORNAK_UI_EXPORT Overlays : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Overlays* create(QQmlEngine*, QJSEngine*);

    // `onResult` (optional) gets the value, or undefined for none.
    Q_INVOKABLE void showAppSheet(QQuickItem* context, QQmlComponent* content, const QJSValue& onResult = QJSValue(),
                                  bool useRootNavigator = false);
    Q_INVOKABLE void showRoundedSheet(QQuickItem* context, QQmlComponent* content,
                                      const QJSValue& onResult = QJSValue());
    Q_INVOKABLE void showScaleDialog(QQuickItem* context, QQmlComponent* content,
                                     const QJSValue& onResult = QJSValue());
    // Closes the sheet or dialog that holds `inside` with `result` (none when left out).
    Q_INVOKABLE bool close(QQuickItem* inside, const QVariant& result = QVariant());
    Q_INVOKABLE void showToast(QQuickItem* context, const QString& message, const QJSValue& anchor = QJSValue(),
                               const QJSValue& actionLabel = QJSValue(), const QJSValue& onAction = QJSValue());
    Q_INVOKABLE void showSnackbar(QQuickItem* context, const QString& text) { vornak::showSnackbar(context, text); }

private:
    Overlays() = default;
};

}  // namespace vornak
