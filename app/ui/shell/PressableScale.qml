import QtQuick
import Vornak.Ui

// The keyboard-focus wrapper every tappable element wears. Its child fills it and handles taps;
// this adds Tab focus, the focus ring (keyboard mode only) and activation by Enter, Space or Select.
// The ring's stroke begins `gap` outside the element's shape and is drawn in a colour that stands
// out from both the page and `fill`, the shape's own colour.
PressableFocus {
    id: root
    property real radius: 0
    property bool circle: false
    property real gap: 3
    // The shape the ring goes around is the element shrunk by this on every side: for an element
    // whose box reaches the window's edge (a caption button), so that its ring stays in the window.
    property real ringInset: 0
    property color fill: "transparent"
    property color ringColor: Theme.tokens.focusRingOn(fill)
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
        // A border is drawn inside its rectangle: the stroke's inner edge lies `gap` out.
        anchors.margins: root.ringInset - root.gap - root.ringWidth
        z: 10
        visible: root.ringVisible
        radius: root.radius + root.gap + root.ringWidth
        circle: root.circle
        color: root.ringColor
        ringWidth: root.ringWidth
        glow: root.glow
    }
    Component.onCompleted: if (autofocus && keyboardEnabled) forceActiveFocus(Qt.OtherFocusReason)
}
