import QtQuick
import Vornak.Ui
import Vornak.Screens

// A chat photo whole, on black over the whole window: the wheel, + and − zoom it, a drag and the
// arrow keys move it once zoomed, 0 puts it back; Escape or the close button leaves.
FocusScope {
    id: root
    objectName: "support-image-viewer"
    property var attachment: ({})

    function leave() { Overlays.close(root) }

    // The dialog's area takes the size of its content: the whole window.
    width: parent && parent.parent ? parent.parent.width : 460
    height: parent && parent.parent ? parent.parent.height : 880
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: event => { event.accepted = image.handleKey(event.key) }
    Keys.onEscapePressed: leave()

    Rectangle {
        anchors.fill: parent
        color: "#000000"
    }
    SupportImageView {
        id: image
        objectName: "support-image-viewer-image"
        anchors.fill: parent
        attachment: root.attachment
        full: true
        fit: true
    }
    MouseArea {
        anchors.fill: parent
        property point last
        onPressed: mouse => last = Qt.point(mouse.x, mouse.y)
        onPositionChanged: mouse => {
            image.panBy(mouse.x - last.x, mouse.y - last.y)
            last = Qt.point(mouse.x, mouse.y)
        }
        onWheel: wheel => {
            if (wheel.angleDelta.y > 0) image.zoomIn()
            else if (wheel.angleDelta.y < 0) image.zoomOut()
        }
    }
    SupportIconButton {
        objectName: "support-image-viewer-close"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        icon: "close"
        iconColor: "#FFFFFF"
        fillColor: "#55000000"
        tip: Texts.closeButton
        action: function() { root.leave() }
    }
}
