#pragma once
// The signal of the one interface-language source. Whoever changes what it gives (the app state
// with a new saved choice, the screenshot tool, a test, the device locale) tells the readers that
// keep texts on show, the QML text object and the theme's direction, to read it again.
#include "common/LibraryExport.h"
#include <QObject>

namespace vornak {

class VORNAK_APP_EXPORT LanguageChanges : public QObject {
    Q_OBJECT

public:
    static LanguageChanges& instance();

signals:
    void changed();

private:
    LanguageChanges() = default;
};

void notifyLanguageChanged();

}  // namespace vornak
