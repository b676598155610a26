#pragma once
// The generated text object of the catalogues as the QML singleton `Texts` of Vornak.Ui: every
// screen's texts, in the one interface language that the theme's direction follows too.
#include "common/LibraryExport.h"
#include "i18n/generated/TextCatalogObject.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

struct VORNAK_UI_EXPORT TextsSingleton {
    Q_GADGET
    QML_FOREIGN(vornak::TextCatalogObject)
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON

public:
    static TextCatalogObject* create(QQmlEngine*, QJSEngine*);
};

}  // namespace vornak
