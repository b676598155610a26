import QtQuick
import Vornak.Ui

// The keyboard-focus wrapper every tappable element wears. Its child fills it and handles taps;
// this adds Tab focus, the focus ring (keyboard mode only) and activation by Enter, Space or Select.
PressableFocus {
    id: root
    property real radius: 0
    property bool circle: false
    property real gap: 3
    property color ringColor: Theme.tokens.accentText
    property real ringWidth: 2.5
    property bool glow: true
    property bool autofocus: false
    default property alias content: body.data

    Item {
        id: body
        anchors.fill: parent
    }
    FocusRing {
        objectName: "vn-focus-ring"
        anchors.fill: parent
        anchors.margins: -root.gap
        z: 10
        visible: root.ringVisible
        radius: root.radius + root.gap
        circle: root.circle
        color: root.ringColor
        ringWidth: root.ringWidth
        glow: root.glow
    }
    Component.onCompleted: if (autofocus && keyboardEnabled) forceActiveFocus(Qt.OtherFocusReason)
}
