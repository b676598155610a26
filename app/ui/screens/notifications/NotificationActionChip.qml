import QtQuick
import Vornak.Ui

// One action of a notification card: the first is filled with the accent colour, the others are
// plain. A tap, Enter or Space runs it.
PressableScale {
    id: root
    property string name
    property string label
    property bool primary: false
    signal triggered()

    objectName: "notif-chip-" + name
    width: text.implicitWidth + 24
    height: 30
    radius: 9
    fill: primary ? Theme.tokens.accent : Theme.tokens.surfaceRaised
    onActivated: root.triggered()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 9
        color: root.fill
        border.width: root.primary ? 0 : 1
        border.color: Theme.tokens.border
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: root.label
        color: root.primary ? "#FFFFFF" : Theme.tokens.secondaryText
        font: Theme.body(11.5, 700)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.triggered()
    }
}
