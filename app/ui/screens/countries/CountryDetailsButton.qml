import QtQuick
import Vornak.Ui

// The details button after a country row: a 44 by 44 target with an info icon.
PressableScale {
    id: root
    property string label
    property var action: null

    width: 44
    height: 44
    radius: 12
    circle: true
    onActivated: if (typeof action === "function") action()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Icon {
        anchors.centerIn: parent
        name: "info"
        size: 20
        color: Theme.tokens.tertiaryText
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
