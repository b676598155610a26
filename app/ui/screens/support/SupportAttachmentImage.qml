import QtQuick
import Vornak.Ui
import Vornak.Screens

// One photo of a chat message: a small box with a spinner while it loads, the picture cropped to
// its box once there (a tap, Enter or Space opens it whole), or a note when it is gone.
Item {
    id: root
    objectName: "support-attachment"
    property var attachment: ({})
    property real maxWidth: 240
    // Opens the full view of `attachment` (the page's dialog).
    signal openFull(var attachment)

    readonly property bool loaded: view.ready
    readonly property bool failed: view.failed
    width: failed ? Math.min(maxWidth, note.implicitWidth) : loaded ? Math.min(maxWidth, 240) : 120
    height: failed ? note.implicitHeight : loaded ? Math.round(width * 0.75) : 120

    PressableScale {
        id: press
        objectName: "support-attachment-open"
        anchors.fill: parent
        radius: 10
        keyboardEnabled: root.loaded
        onActivated: view.prepareFull()
        Accessible.role: Accessible.Button
        Accessible.name: Texts.photoMessagePreview

        Rectangle {
            anchors.fill: parent
            visible: !root.failed
            radius: 10
            color: Theme.tokens.fillSubtle
        }
        SupportImageView {
            id: view
            anchors.fill: parent
            visible: root.loaded
            attachment: root.attachment
            radius: 10
            onFullPrepared: loaded => { if (loaded) root.openFull(root.attachment) }
        }
        Spinner {
            anchors.centerIn: parent
            visible: !view.ready && !view.failed
            size: 20
            color: Theme.tokens.secondaryText
        }
        MouseArea {
            anchors.fill: parent
            enabled: root.loaded
            cursorShape: Qt.PointingHandCursor
            onClicked: view.prepareFull()
        }
    }
    Text {
        id: note
        objectName: "support-attachment-gone"
        visible: root.failed
        width: Math.min(implicitWidth, root.maxWidth)
        text: Texts.chatPhotoUnavailable
        color: Theme.tokens.secondaryText
        font: Theme.body(13)
        wrapMode: Text.Wrap
    }
}
