import QtQuick
import Vornak.Ui

// A quieter button: subtle fill, hairline border, optional icon. busy shows only a spinner;
// loadingWithLabel puts a small spinner in place of the icon.
PressableScale {
    id: root
    objectName: "vn-secondary-button"
    property string label
    property var action: null
    property string icon
    property bool busy: false
    property bool loadingWithLabel: false
    property string tone: "field"
    readonly property bool active: UiRules.secondaryButtonEnabled(typeof action === "function", busy, loadingWithLabel)

    function run() { if (active) action() }

    implicitHeight: 52
    implicitWidth: Math.max(120, row.implicitWidth + 40)
    radius: 16
    keyboardEnabled: active
    onActivated: run()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.tokens.fillSubtle
        border.width: 1
        border.color: Theme.tokens.border
        Row {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            spacing: 8
            visible: !root.busy
            Spinner {
                visible: root.loadingWithLabel
                anchors.verticalCenter: parent.verticalCenter
                size: 16
            }
            Icon {
                visible: !root.loadingWithLabel && root.icon !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: root.icon
                size: 18
                color: Theme.tokens.secondaryText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 32 - ((root.loadingWithLabel || root.icon !== "") ? 26 : 0))
                text: root.label
                color: Theme.tokens.primaryText
                font: Theme.body(15, 600)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Spinner {
            anchors.centerIn: parent
            visible: root.busy
            size: 20
        }
        MouseArea {
            anchors.fill: parent
            enabled: root.active
            cursorShape: Qt.PointingHandCursor
            onClicked: root.run()
        }
    }
}
