import QtQuick

// The glow under the knob's thumb: the glow of a rounded box around its parent's box, as wide as
// `glowRadius`, cut to `pill` (a rectangle in the parent's coordinates, rounded by half its
// height) in the same pass, so the pill's round ends clip it without an offscreen layer.
Item {
    id: root
    property real glowRadius: 0
    property real spread: 0
    property real cornerRadius: glowRadius
    property color color: "white"
    property rect pill: Qt.rect(0, 0, 0, 0)

    ShaderEffect {
        id: shader
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: parent.width + root.glowRadius * 2 + corner * 2
        height: parent.height + root.glowRadius * 2 + corner * 2
        readonly property real corner: Math.max(0, Math.min(root.cornerRadius,
                                                            Math.min(root.width, root.height) / 2 + root.glowRadius))
        readonly property real inverseSpread: 1 - root.spread
        property color color: root.color
        property real relativeSizeX: (inverseSpread * inverseSpread * root.glowRadius + corner * 2) / width
        property real relativeSizeY: relativeSizeX * (width / height)
        property real spread: root.spread / 2
        property size boxSize: Qt.size(width, height)
        property rect pill: Qt.rect(root.pill.x - x, root.pill.y - y, root.pill.width, root.pill.height)
        fragmentShader: "qrc:/vornak/shaders/knobglow.frag.qsb"
    }
}
