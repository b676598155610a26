#include "ui/shell/UiEngine.h"

#include "ui/shell/FlagImageProvider.h"
#include "ui/shell/FocusHighlight.h"
#include "ui/shell/FocusIntoView.h"
#include "ui/shell/theme/Typography.h"

#include <QQmlEngine>

namespace vornak {

void prepareUiEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    loadBrandFonts();
    FocusHighlight::instance();
    FocusIntoView::instance();
    if (!engine.imageProvider(QStringLiteral("vnflag")))
        engine.addImageProvider(QStringLiteral("vnflag"), new FlagImageProvider());
}

}  // namespace vornak
