import QtQuick
import Vornak.Ui

// One button of the update dialog's bar: outlined, or filled in the accent colour for the main
// action. Its label is elided when the bar gives it less than its natural width.
PressableScale {
    id: root
    property string label
    property bool filled: false
    property var action: null
    // The label's width plus the padding.
    readonly property real naturalWidth: labelText.implicitWidth + 32

    function run() { if (typeof action === "function") action() }

    implicitWidth: naturalWidth
    implicitHeight: 44
    radius: 12
    fill: filled ? Theme.tokens.accent : "transparent"
    onActivated: run()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: root.filled ? Theme.tokens.accent : (tap.pressed ? Theme.tokens.fillSubtle : "transparent")
        border.width: root.filled ? 0 : 1
        border.color: Theme.tokens.borderStrong
        Text {
            id: labelText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 32)
            text: root.label
            color: root.filled ? "#FFFFFF" : Theme.tokens.primaryText
            font: Theme.body(15, 600)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.run()
    }
}
