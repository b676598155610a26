import QtQuick
import Vornak.Ui
import Vornak.Screens

// The camera's picture over the whole window with a shutter: the photo taken closes the page with
// its file, a camera that fails closes it with false, Escape or the close button with nothing.
FocusScope {
    id: root
    objectName: "support-camera-page"

    width: parent && parent.parent ? parent.parent.width : 460
    height: parent && parent.parent ? parent.parent.height : 880
    focus: true
    Component.onCompleted: shutter.forceActiveFocus(Qt.TabFocusReason)
    Keys.onEscapePressed: Overlays.close(root)

    Rectangle {
        anchors.fill: parent
        color: "#000000"
    }
    CameraCaptureView {
        id: view
        anchors.fill: parent
        onCaptured: file => Overlays.close(root, file)
        onFailed: Overlays.close(root, false)
    }
    PressableScale {
        id: shutter
        objectName: "support-camera-shutter"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        width: 68
        height: 68
        radius: 34
        circle: true
        enabled: view.ready
        keyboardEnabled: view.ready
        onActivated: view.capture()
        Accessible.role: Accessible.Button
        Accessible.name: Texts.chatTakePhoto
        Rectangle {
            anchors.fill: parent
            radius: 34
            color: "transparent"
            border.width: 4
            border.color: "#FFFFFF"
            opacity: view.ready ? 1 : 0.4
            Rectangle {
                anchors.centerIn: parent
                width: 52
                height: 52
                radius: 26
                color: "#FFFFFF"
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: view.ready
            onClicked: view.capture()
        }
    }
    SupportIconButton {
        objectName: "support-camera-close"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        icon: "close"
        iconColor: "#FFFFFF"
        fillColor: "#55000000"
        tip: Texts.closeButton
        action: function() { Overlays.close(root) }
    }
}
