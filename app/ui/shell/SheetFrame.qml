import QtQuick
import Qt5Compat.GraphicalEffects
import Vornak.Ui

// The frame of every bottom sheet: overlay fill, rounded top corners, a grabber, then the content.
Item {
    id: root
    objectName: "vn-sheet"
    default property alias content: contentColumn.data
    property real bottomInset: 0
    readonly property bool shaders: Theme.shadersAsked && GraphicsInfo.api !== GraphicsInfo.Software

    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: frame.implicitHeight

    // Elevation shadow where shaders run; a translucent edge line otherwise.
    Loader {
        objectName: "vn-sheet-shadow"
        anchors.fill: frame
        // The shadow falls below the sheet by its offset.
        anchors.topMargin: Theme.tokens.shadowDy
        anchors.bottomMargin: -Theme.tokens.shadowDy
        active: root.shaders
        sourceComponent: RectangularGlow {
            glowRadius: Theme.tokens.shadowBlur / 2
            spread: 0
            cornerRadius: 26 + glowRadius
            color: Theme.tokens.shadowColor
        }
    }
    Rectangle {
        anchors.fill: frame
        anchors.topMargin: -1
        visible: !root.shaders
        radius: 27
        color: Theme.alpha(Theme.tokens.shadowColor, Theme.tokens.shadowColor.a * 0.5)
    }
    Rectangle {
        id: frame
        width: root.width
        implicitHeight: 10 + 5 + 14 + contentColumn.implicitHeight + Theme.bottomSafeGap(root.bottomInset)
        height: implicitHeight
        radius: 26
        color: Theme.tokens.surfaceOverlay
        // Square bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(26, parent.height)
            color: parent.color
        }
        Rectangle {
            id: grabber
            y: 10
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 5
            radius: 2.5
            color: Theme.tokens.borderStrong
        }
        Column {
            id: contentColumn
            x: 20
            y: grabber.y + grabber.height + 14
            width: parent.width - 40
            onChildrenChanged: { for (let i = 0; i < children.length; ++i) children[i].width = Qt.binding(() => contentColumn.width) }
        }
    }
}
