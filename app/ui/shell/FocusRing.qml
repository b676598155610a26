import QtQuick
import Qt5Compat.GraphicalEffects
import Vornak.Ui

// The keyboard focus ring: a stroke along the inside of its box (PressableScale places the box so
// that the stroke begins its gap outside the element) with a soft glow of its colour around it.
// The glow needs a scene graph that runs shaders; the software renderer gets a translucent halo
// instead.
Item {
    id: ring
    property real radius: 0
    property bool circle: false
    property color color: Theme.tokens.accentText
    property real ringWidth: 2.5
    property bool glow: true
    readonly property real cornerRadius: circle ? Math.min(width, height) / 2 : radius
    readonly property bool shaders: Theme.shadersAsked && GraphicsInfo.api !== GraphicsInfo.Software

    Rectangle {
        id: stroke
        anchors.fill: parent
        radius: ring.cornerRadius
        color: "transparent"
        border.width: ring.ringWidth
        border.color: ring.color
    }
    // Built while the ring shows: every pressable element has a ring, and few are ever focused.
    Loader {
        anchors.fill: parent
        active: ring.glow && ring.shaders && ring.visible
        sourceComponent: Glow {
            source: stroke
            radius: 12
            samples: 25
            spread: 0.1
            transparentBorder: true
            color: Theme.alpha(ring.color, 0.35)
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        visible: ring.glow && !ring.shaders
        radius: ring.cornerRadius + 3
        color: "transparent"
        border.width: 3
        border.color: Theme.alpha(ring.color, 0.35 * 0.6)
    }
}
