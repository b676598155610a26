#pragma once
// The language chip and sheet (`LanguageSheetRules` in QML): the chip's name of the interface
// language, the sheet's rows with the saved language highlighted, the row that follows the
// device's language where the opener asks for it, and what a pick stores.
#include "common/LibraryExport.h"
#include "storage/PreferenceValues.h"
#include "ui/screens/onboarding/LanguageList.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

namespace vornak {

struct LanguageSheetView {
    // The eight languages; the saved one highlighted and holding the focus as the sheet opens.
    QList<LanguageRow> rows;
    // The row after the list that follows the device's language (only where the opener asks).
    bool systemRow = false;
    // It is highlighted (and holds the focus) when that is the saved choice.
    bool systemSelected = false;
};
LanguageSheetView languageSheetView(LanguageCode saved, bool showSystemOption);

class VORNAK_SCREENS_EXPORT LanguageSheetRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentNativeName READ currentNativeName NOTIFY changed)

public:
    static LanguageSheetRules* create(QQmlEngine*, QJSEngine*);

    QString currentNativeName() const;
    // The eight languages; the saved choice is highlighted ("system" highlights none of them).
    Q_INVOKABLE QVariantList rows(bool showSystemOption = false) const;
    // The system row as a row of the list ("code" "system", "lang" -1); empty without it.
    Q_INVOKABLE QVariantMap systemRow(bool showSystemOption) const;
    // Stores and applies the language and records that a language was chosen.
    Q_INVOKABLE void pick(int lang);
    // The same for following the device's language.
    Q_INVOKABLE void pickSystem();

signals:
    void changed();
};

}  // namespace vornak
