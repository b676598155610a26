import QtQuick
import Qt5Compat.GraphicalEffects
import Vornak.Ui

// The keyboard focus ring: a stroke `gap` outside the element, with a soft glow of its colour.
// The glow needs a scene graph that runs shaders; the software renderer gets a translucent halo.
Item {
    id: ring
    property real radius: 0
    property bool circle: false
    property color color: Theme.tokens.accentText
    property real ringWidth: 2.5
    property bool glow: true
    readonly property real cornerRadius: circle ? Math.min(width, height) / 2 : radius
    readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software

    Loader {
        anchors.fill: parent
        active: ring.glow && ring.shaders
        sourceComponent: RectangularGlow {
            glowRadius: 6
            spread: 0
            color: Theme.alpha(ring.color, 0.35)
            cornerRadius: ring.cornerRadius + glowRadius
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        visible: ring.glow && !ring.shaders
        radius: ring.cornerRadius + 2
        color: "transparent"
        border.width: ring.ringWidth + 4
        border.color: Theme.alpha(ring.color, 0.35 * 0.5)
    }
    Rectangle {
        anchors.fill: parent
        radius: ring.cornerRadius
        color: "transparent"
        border.width: ring.ringWidth
        border.color: ring.color
    }
}
