#pragma once
// Prepares a QML engine for the app's modules: the import path of the modules compiled into the
// libraries, the brand fonts and the focus highlight tracking.
class QQmlEngine;

namespace vornak {

void prepareUiEngine(QQmlEngine& engine);

}  // namespace vornak
