import QtQuick
import QtQuick.Window
import Vornak.Ui
import Vornak.Screens

// The first page of a normal start: the looping brand animation while the first screen is chosen.
// Always dark; the frames cross-fade on the injectable clock (`frozenT` holds a picture still).
Item {
    id: root
    objectName: "splash-screen"
    property alias frozenT: anim.frozenT
    readonly property var frames: ["kelvo-06.png", "kelvo-12.png", "kelvo-09.png", "kelvo-04.png"]
    readonly property color background: anim.darkTokens.background

    SplashAnimation { id: anim }
    SplashRouterGate { id: gate }
    FrameAnimation {
        running: anim.frozenT < 0
        onTriggered: anim.tick()
    }
    Component.onCompleted: {
        anim.tick()
        Qt.callLater(gate.initRouter)
    }
    Component.onDestruction: gate.close()

    Rectangle {
        anchors.fill: parent
        color: root.background
    }
    Repeater {
        model: root.frames
        WidePicture {
            readonly property real opacityNow: anim.frameOpacities[index] || 0
            visible: opacityNow > 0
            opacity: opacityNow
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            verticalAlignment: Image.AlignTop
            // Decoded at the window's width, and only while the frame is drawn or next in line; a
            // frame decoded ahead of its turn is decoded off the interface thread.
            decodeWidth: Math.round(root.width * Screen.devicePixelRatio)
            wanted: anim.framesHeld[index] === true ? "qrc:/vornak/assets/" + modelData : ""
            asynchronous: opacityNow <= 0
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.alpha(root.background, 0.4) }
            GradientStop { position: 0.4; color: Theme.alpha(root.background, 0) }
            GradientStop { position: 0.86; color: Theme.alpha(root.background, 0.88) }
            GradientStop { position: 1; color: root.background }
        }
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.height / 2 + 0.72 * (root.height - implicitHeight) / 2 - implicitHeight / 2
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/vornak/assets/vornak-icon.png"
            width: 62
            height: 62
            sourceSize: Qt.size(Math.round(62 * Screen.devicePixelRatio), Math.round(62 * Screen.devicePixelRatio))
        }
        Item { width: 1; height: 16 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "VORNAK"
            font: Theme.heading(23, 7)
            color: anim.darkTokens.primaryText
        }
        Item { width: 1; height: 7 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.secureConnectionHeader
            font: Theme.body(10.5, 0, 3.5)
            color: anim.darkTokens.tertiaryText
        }
        Item { width: 1; height: 22 }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 210
            height: 2
            Rectangle {
                objectName: "splash-progress"
                height: 2
                width: parent.width * anim.progress
                color: Theme.tokens.accent
            }
        }
    }
}
