#pragma once
// Prepares a QML engine for the app's modules: the import path of the modules compiled into the
// libraries, the brand fonts, the focus highlight tracking and the rule that keeps the focus in sight.
class QQmlEngine;

namespace vornak {

void prepareUiEngine(QQmlEngine& engine);

}  // namespace vornak
