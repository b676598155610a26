import QtQuick
import Vornak.Ui

// Where the photo comes from: the camera or a picture file. A row closes the sheet with "camera"
// or "gallery"; Escape or a tap beside it with nothing.
Column {
    id: root
    objectName: "support-photo-source-sheet"
    padding: 8
    topPadding: 0
    spacing: 2
    Component.onCompleted: camera.focusTarget.forceActiveFocus(Qt.TabFocusReason)

    SettingsRow {
        id: camera
        objectName: "support-photo-camera"
        width: root.width - 16
        title: Texts.chatTakePhoto
        icon: "camera"
        action: function() { Overlays.close(root, "camera") }
    }
    SettingsRow {
        objectName: "support-photo-gallery"
        width: root.width - 16
        title: Texts.chatChooseFromGallery
        icon: "image"
        action: function() { Overlays.close(root, "gallery") }
    }
}
