#pragma once
// The small decisions of the shared controls, kept out of QML so they are tested without a
// window (QML `UiRules`).
#include "common/LibraryExport.h"
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

// The fraction a progress bar fills: clamped to 0..1, a value that is not a number is 0.
qreal progressFraction(qreal value);
// The upper-cased two-letter code whose flag a badge shows, or "" for the plain disc.
QString flagCode(const QString& code);
// The width of a settings page's content in `available` width: at most 720 from 840 on.
qreal settingsBodyWidth(qreal available);
// Dividers of a settings group or section card: only between rows.
int dividerCount(int rows);
// Whether the flag image set has a flag for the upper-cased two-letter `code`.
bool hasFlag(const QString& upperCode);
// A primary button reacts to taps and keys only when it has an action and is not busy.
bool primaryButtonEnabled(bool hasAction, bool busy);
// A secondary button also stops while its label shows the small spinner.
bool secondaryButtonEnabled(bool hasAction, bool busy, bool loadingWithLabel);
// The label of a primary button: upper-cased by the rules of the interface language.
QString primaryButtonLabel(const QString& label, const QString& languageCode);

class VORNAK_UI_EXPORT UiRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static UiRules* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE qreal progressFraction(const QVariant& value) const;
    Q_INVOKABLE QString flagCode(const QString& code) const { return vornak::flagCode(code); }
    Q_INVOKABLE bool hasFlag(const QString& upperCode) const { return vornak::hasFlag(upperCode); }
    Q_INVOKABLE qreal settingsBodyWidth(qreal available) const { return vornak::settingsBodyWidth(available); }
    Q_INVOKABLE int dividerCount(int rows) const { return vornak::dividerCount(rows); }
    Q_INVOKABLE bool primaryButtonEnabled(bool hasAction, bool busy) const {
        return vornak::primaryButtonEnabled(hasAction, busy);
    }
    Q_INVOKABLE bool secondaryButtonEnabled(bool hasAction, bool busy, bool loadingWithLabel) const {
        return vornak::secondaryButtonEnabled(hasAction, busy, loadingWithLabel);
    }
    Q_INVOKABLE QString upperLabel(const QString& label, const QString& languageCode) const {
        return primaryButtonLabel(label, languageCode);
    }

private:
    UiRules() = default;
};

}  // namespace vornak
