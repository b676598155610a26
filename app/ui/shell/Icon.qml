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
        "refresh": "M20 12 A8 8 0 1 1 17.66 6.34 M20 3 L20 8 L15 8",
        "share": "M12 3 L12 15 M7.5 7.5 L12 3 L16.5 7.5 M5 12 L5 20 L19 20 L19 12",
        "paste": "M9 3 L15 3 L15 6.5 L9 6.5 Z M9 5 L6 5 L6 21 L18 21 L18 5 L15 5",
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
        "language": "M5 8 L11 8 M8 5 L8 8 M6 14 C9 12 10 9 10 8 M7 10 C8 13 10 14 12 15 M13 21 L17 11 L21 21 M14.5 18 L19.5 18",
        "search": "M11 4 A7 7 0 1 0 11 18 A7 7 0 1 0 11 4 M21 21 L16 16",
        "power": "M18.36 6.64 A9 9 0 1 1 5.64 6.64 M12 2 L12 12",
        "exclamation": "M12 4 L12 14 M12 19.5 L12.01 19.5",
        "shield-off": "M19.69 14 A6.9 6.9 0 0 0 20 12 L20 5 L12 2 L9.16 3.06 M4.73 4.73 L4 5 L4 12 C4 18 12 22 12 22 A18.45 18.45 0 0 0 17.06 18.06 M2 2 L22 22",
        "shield-check": "M12 22 C12 22 20 18 20 12 L20 5 L12 2 L4 5 L4 12 C4 18 12 22 12 22 Z M9 12 L11 14 L15 10",
        "warning": "M10.29 3.86 L1.82 18 A2 2 0 0 0 3.53 21 L20.47 21 A2 2 0 0 0 22.18 18 L13.71 3.86 A2 2 0 0 0 10.29 3.86 Z M12 9 L12 13 M12 17 L12.01 17",
        "x-circle": "M12 2 A10 10 0 1 0 12 22 A10 10 0 1 0 12 2 M15 9 L9 15 M9 9 L15 15",
        "clock": "M12 2 A10 10 0 1 0 12 22 A10 10 0 1 0 12 2 M12 6 L12 12 L16 14",
        "calendar": "M5 4 L19 4 C20.1 4 21 4.9 21 6 L21 20 C21 21.1 20.1 22 19 22 L5 22 C3.9 22 3 21.1 3 20 L3 6 C3 4.9 3.9 4 5 4 Z M16 2 L16 6 M8 2 L8 6 M3 10 L21 10",
        "wrench": "M14.7 6.3 A1 1 0 0 0 14.7 7.7 L16.3 9.3 A1 1 0 0 0 17.7 9.3 L21.47 5.53 A6 6 0 0 1 13.53 13.47 L6.62 20.38 A2.12 2.12 0 0 1 3.62 17.38 L10.53 10.47 A6 6 0 0 1 18.47 2.53 Z",
        "headset": "M3 18 L3 12 A9 9 0 0 1 21 12 L21 18 M21 19 A2 2 0 0 1 19 21 L18 21 A2 2 0 0 1 16 19 L16 16 A2 2 0 0 1 18 14 L21 14 Z M3 19 A2 2 0 0 0 5 21 L6 21 A2 2 0 0 0 8 19 L8 16 A2 2 0 0 0 6 14 L3 14 Z",
        "eye": "M1 12 C1 12 5 4 12 4 C19 4 23 12 23 12 C23 12 19 20 12 20 C5 20 1 12 1 12 Z M12 9 A3 3 0 1 0 12 15 A3 3 0 1 0 12 9",
        "eye-off": "M17.94 17.94 A10.07 10.07 0 0 1 12 20 C5 20 1 12 1 12 A18.45 18.45 0 0 1 6.06 6.06 M9.9 4.24 A9.12 9.12 0 0 1 12 4 C19 4 23 12 23 12 A18.5 18.5 0 0 1 20.84 15.19 M14.12 14.12 A3 3 0 1 1 9.88 9.88 M1 1 L23 23",
        "message": "M21 15 A2 2 0 0 1 19 17 L7 17 L3 21 L3 5 A2 2 0 0 1 5 3 L19 3 A2 2 0 0 1 21 5 Z",
        "unlock": "M5 11 L19 11 L19 21 L5 21 Z M8 11 L8 7 A4 4 0 0 1 15.87 6",
        "list": "M8 6 L21 6 M8 12 L21 12 M8 18 L21 18 M3 6 L3.01 6 M3 12 L3.01 12 M3 18 L3.01 18",
        "minus": "M5 12 L19 12",
        "square": "M5 5 L19 5 L19 19 L5 19 Z",
        "squares": "M8 8 L19 8 L19 19 L8 19 Z M5 16 L5 5 L16 5",
        "home": "M3 10.5 L12 3 L21 10.5 L21 20 A1 1 0 0 1 20 21 L15 21 L15 14 L9 14 L9 21 L4 21 A1 1 0 0 1 3 20 Z",
        "more": "M5 12 L5.01 12 M12 12 L12.01 12 M19 12 L19.01 12",
        "download": "M12 3 L12 15 M7 10 L12 15 L17 10 M4 19 L20 19",
        "pin": "M12 17 L12 22 M5 17 L19 17 L17.5 14.5 L16 13 L16 4 L17 3 L7 3 L8 4 L8 13 L6.5 14.5 Z"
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
