import QtQuick
import Vornak.Ui
import Vornak.Screens

// Hands the upgrade offers' caption to `builder` (a component with a `caption` property) and makes
// it again whenever the purchase store's list of items changes.
Item {
    id: root
    property Component builder
    readonly property alias caption: source.caption

    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    PurchaseListCaption {
        id: source
        onChanged: loader.rebuild()
    }
    Loader {
        id: loader
        width: root.width
        sourceComponent: root.builder
        function rebuild() {
            const component = sourceComponent
            sourceComponent = null
            sourceComponent = component
        }
        onLoaded: if (item && item.caption !== undefined) item.caption = Qt.binding(() => source.caption)
    }
}
