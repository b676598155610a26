import QtQuick
import Vornak.Ui

// A round tick: filled in the primary colour with a check when ticked, an outline otherwise.
Rectangle {
    id: root
    property bool ticked: false
    implicitWidth: 22
    implicitHeight: 22
    radius: 11
    color: ticked ? Theme.palette.primary : "transparent"
    border.width: 1
    border.color: ticked ? Theme.palette.primary : Theme.palette.border
    Behavior on color {
        enabled: Theme.animationsEnabled
        ColorAnimation { duration: 120 }
    }
    Icon {
        anchors.centerIn: parent
        name: "check"
        size: 13
        color: Theme.palette.primaryForeground
        opacity: root.ticked ? 1 : 0
        Behavior on opacity {
            enabled: Theme.animationsEnabled
            NumberAnimation { duration: 120 }
        }
    }
}
