import QtQuick
import QtQuick.Shapes

// A line icon drawn from a path on a 24 × 24 grid, named by what it shows.
Item {
    id: root
    property string name
    property color color: "black"
    property real size: 24
    property bool filled: name === "bolt" || name === "crown"
    implicitWidth: size
    implicitHeight: size

    readonly property var paths: ({
        "close": "M18 6 L6 18 M6 6 L18 18",
        "chevron-forward": "M9 18 L15 12 L9 6",
        "chevron-back": "M15 18 L9 12 L15 6",
        "check": "M20 6 L9 17 L4 12",
        "bolt": "M13 2 L3 14 L12 14 L11 22 L21 10 L12 10 Z",
        "crown": "M3 7 L7.5 12 L12 5 L16.5 12 L21 7 L19 18 L5 18 Z",
        "shield": "M12 22 C12 22 20 18 20 12 L20 5 L12 2 L4 5 L4 12 C4 18 12 22 12 22 Z",
        "globe": "M12 2 A10 10 0 1 0 12 22 A10 10 0 1 0 12 2 M2 12 L22 12 M12 2 C15 5 16 9 16 12 C16 15 15 19 12 22 C9 19 8 15 8 12 C8 9 9 5 12 2",
        "bell": "M18 8 A6 6 0 0 0 6 8 C6 15 3 17 3 17 L21 17 C21 17 18 15 18 8 M13.7 21 A2 2 0 0 1 10.3 21",
        "mail": "M4 4 L20 4 C21.1 4 22 4.9 22 6 L22 18 C22 19.1 21.1 20 20 20 L4 20 C2.9 20 2 19.1 2 18 L2 6 C2 4.9 2.9 4 4 4 Z M22 6 L12 13 L2 6",
        "lock": "M5 11 L19 11 L19 21 L5 21 Z M8 11 L8 7 A4 4 0 0 1 16 7 L16 11",
        "user": "M20 21 L20 19 A4 4 0 0 0 16 15 L8 15 A4 4 0 0 0 4 19 L4 21 M12 3 A4 4 0 1 0 12 11 A4 4 0 1 0 12 3",
        "info": "M12 2 A10 10 0 1 0 12 22 A10 10 0 1 0 12 2 M12 16 L12 12 M12 8 L12.01 8",
        "alert": "M12 2 A10 10 0 1 0 12 22 A10 10 0 1 0 12 2 M12 8 L12 12 M12 16 L12.01 16",
        "moon": "M21 12.8 A9 9 0 1 1 11.2 3 A7 7 0 0 0 21 12.8 Z",
        "language": "M5 8 L11 8 M8 5 L8 8 M6 14 C9 12 10 9 10 8 M7 10 C8 13 10 14 12 15 M13 21 L17 11 L21 21 M14.5 18 L19.5 18"
    })

    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: root.size / 24
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.filled ? 0 : 2
            fillColor: root.filled ? root.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.paths[root.name] || "" }
        }
    }
}
