import QtQuick
import Vornak.Ui

// One caption button of the window's own title bar: a 44 × 38 box with a centred icon. Under the
// pointer it takes the subtle fill, or, for the close button, the system's red with a white icon.
// The box reaches the window's edge, so the keyboard focus shows as a plate inside it with the
// ring around the plate.
PressableScale {
    id: root
    objectName: "vn-title-bar-button"
    property string icon
    property string label
    property var action: null
    property real iconSize: 14
    property bool isClose: false
    readonly property bool hovered: mouse.containsMouse

    function run() { if (typeof action === "function") action() }

    width: 44
    height: 38
    ringInset: 6
    radius: 6
    fill: Theme.tokens.fillSubtle
    onActivated: run()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        objectName: "vn-title-bar-button-fill"
        anchors.fill: parent
        color: !root.hovered ? "transparent" : root.isClose ? FrameRules.captionCloseHover : Theme.tokens.fillSubtle
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: root.ringInset
        visible: root.ringVisible && !root.hovered
        radius: root.radius
        color: root.fill
    }
    Icon {
        objectName: "vn-title-bar-button-icon"
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.isClose && root.hovered ? FrameRules.captionCloseHoverIcon : Theme.tokens.secondaryText
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.run()
    }
}
