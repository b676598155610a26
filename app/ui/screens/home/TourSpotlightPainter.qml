import QtQuick
import QtQuick.Shapes

// The dim over the whole window with a pill-shaped hole around the highlight, and a 2-px ring just
// inside the hole's edge. Without a highlight the whole area is dimmed.
Shape {
    id: root
    property color scrimColor
    property color ringColor
    property bool hasHighlight: false
    property rect highlight: Qt.rect(0, 0, 0, 0)
    readonly property real r: Math.min(highlight.width, highlight.height) / 2

    ShapePath {
        fillColor: root.scrimColor
        fillRule: ShapePath.OddEvenFill
        strokeWidth: -1
        startX: 0; startY: 0
        PathLine { x: root.width; y: 0 }
        PathLine { x: root.width; y: root.height }
        PathLine { x: 0; y: root.height }
        PathLine { x: 0; y: 0 }
        PathMove { x: root.highlight.x + root.r; y: root.highlight.y }
        PathLine { x: root.highlight.x + root.highlight.width - root.r; y: root.highlight.y }
        PathArc {
            x: root.highlight.x + root.highlight.width - root.r; y: root.highlight.y + root.highlight.height
            radiusX: root.r; radiusY: root.r
        }
        PathLine { x: root.highlight.x + root.r; y: root.highlight.y + root.highlight.height }
        PathArc {
            x: root.highlight.x + root.r; y: root.highlight.y
            radiusX: root.r; radiusY: root.r
        }
    }
    ShapePath {
        id: ring
        fillColor: "transparent"
        strokeColor: root.hasHighlight ? root.ringColor : "transparent"
        strokeWidth: 2
        readonly property real ri: Math.max(0, root.r - 1)
        startX: root.highlight.x + 1 + ri; startY: root.highlight.y + 1
        PathLine { x: root.highlight.x + root.highlight.width - 1 - ring.ri; y: root.highlight.y + 1 }
        PathArc {
            x: root.highlight.x + root.highlight.width - 1 - ring.ri; y: root.highlight.y + root.highlight.height - 1
            radiusX: ring.ri; radiusY: ring.ri
        }
        PathLine { x: root.highlight.x + 1 + ring.ri; y: root.highlight.y + root.highlight.height - 1 }
        PathArc {
            x: root.highlight.x + 1 + ring.ri; y: root.highlight.y + 1
            radiusX: ring.ri; radiusY: ring.ri
        }
    }
}
