#include "entry/PlaceholderRootApp.h"

#include <QQmlComponent>

namespace vornak {
namespace {
int g_created = 0;
const char* kRootQml = R"(import QtQuick
Item {
    anchors.fill: parent
    Text {
        anchors.centerIn: parent
        text: "VORNAK"
        color: "#7f8793"
        font.pixelSize: 28
        font.letterSpacing: 4
    }
}
)";
}  // namespace

PlaceholderRootApp::PlaceholderRootApp(QQuickWindow* window) : engine_(std::make_unique<QQmlEngine>()) {
    ++g_created;
    QQmlComponent component(engine_.get());
    component.setData(kRootQml, QUrl(QStringLiteral("qrc:/vornak/PlaceholderRoot.qml")));
    QObject* object = component.beginCreate(engine_->rootContext());
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        item->setParentItem(window->contentItem());
        root_.reset(item);
    } else {
        delete object;
    }
    component.completeCreate();
}

PlaceholderRootApp::~PlaceholderRootApp() {
    root_.reset();
    engine_.reset();
}

int PlaceholderRootApp::instancesCreated() { return g_created; }

}  // namespace vornak
