import QtQuick
import Vornak.Ui

// A small accent button inside a 44-high touch target. Always focusable; without an action it
// does nothing.
PressableScale {
    id: root
    objectName: "vn-compact-button"
    property string label
    property string semanticLabel
    property var action: null
    property real horizontalInset: 12

    function run() { if (typeof action === "function") action() }

    implicitHeight: 44
    implicitWidth: text.implicitWidth + 2 * horizontalInset
    radius: 12
    onActivated: run()
    fill: Theme.tokens.accent
    Accessible.role: Accessible.Button
    Accessible.name: semanticLabel !== "" ? semanticLabel : label

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: Math.max(36, text.implicitHeight + 12)
        radius: 12
        color: Theme.tokens.accent
        Text {
            id: text
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * root.horizontalInset)
            text: root.label
            color: "#FFFFFF"
            font: Theme.body(13, 600)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.run()
    }
}
