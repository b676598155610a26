import QtQuick
import Vornak.Ui

// A text-only action, centred, up to two lines; destructive actions are in the danger colour.
PressableScale {
    id: root
    objectName: "vn-text-action-button"
    property string label
    property var action: null
    property string icon
    property bool destructive: false
    readonly property bool active: typeof action === "function"
    property color tint: destructive ? Theme.tokens.danger : Theme.tokens.secondaryText

    function run() { if (active) action() }

    implicitHeight: Math.max(44, text.implicitHeight + 16)
    implicitWidth: text.implicitWidth + (icon !== "" ? 24 : 0) + 24
    radius: 12
    keyboardEnabled: active
    onActivated: run()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon {
            visible: root.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 18
            color: root.tint
        }
        Text {
            id: text
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, root.width - 24 - (root.icon !== "" ? 24 : 0)))
            text: root.label
            color: root.tint
            font: Theme.body(15, 600)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.active
        cursorShape: Qt.PointingHandCursor
        onClicked: root.run()
    }
}
