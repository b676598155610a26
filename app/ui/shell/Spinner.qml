import QtQuick
import QtQuick.Shapes
import Vornak.Ui

// A circular progress indicator of indeterminate length.
Item {
    id: root
    property real size: 28
    property color color: Theme.tokens.secondaryText
    property real strokeWidth: Math.max(2, size / 11)
    implicitWidth: size
    implicitHeight: size

    Shape {
        id: arc
        anchors.fill: parent
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root.strokeWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: Theme.animationsEnabled && root.visible
        }
    }
}
