import QtQuick
import Vornak.Ui

// An on/off switch. It shows `value` and asks for the opposite through `toggled`; it changes only
// when the screen passes the new value.
PressableScale {
    id: root
    objectName: "vn-toggle-switch"
    property bool value: false
    signal toggled(bool value)

    implicitWidth: 51
    implicitHeight: 31
    radius: 15.5
    onActivated: toggled(!value)
    fill: track.color
    Accessible.role: Accessible.CheckBox
    Accessible.checked: value

    Rectangle {
        id: track
        anchors.fill: parent
        radius: 15.5
        color: root.value ? Theme.tokens.accent : Theme.tokens.borderStrong
        Behavior on color {
            enabled: Theme.animationsEnabled
            ColorAnimation { duration: 200 }
        }
        Rectangle {
            id: thumb
            width: 27
            height: 27
            radius: 13.5
            y: 2
            x: root.value ? track.width - width - 2 : 2
            color: "#FFFFFF"
            Behavior on x {
                enabled: Theme.animationsEnabled
                NumberAnimation { duration: 200 }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled(!root.value)
    }
}
