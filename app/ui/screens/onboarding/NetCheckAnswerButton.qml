import QtQuick
import Vornak.Ui

// One of the two answers of the network check.
PressableScale {
    id: root
    property string icon
    property color iconColor
    property string label
    property var action: null
    implicitHeight: Math.max(56, content.implicitHeight + 20)
    radius: 16
    onActivated: if (typeof action === "function") action()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.tokens.surfaceRaised
        border.color: Theme.tokens.borderStrong
        Row {
            id: content
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 16)
            spacing: 8
            Icon { name: root.icon; size: 18; color: root.iconColor; anchors.verticalCenter: parent.verticalCenter }
            Text {
                width: Math.min(implicitWidth, root.width - 16 - 26)
                text: root.label
                font: Theme.body(15, 600)
                color: Theme.tokens.primaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.activated() }
}
