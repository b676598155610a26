import QtQuick
import QtQuick.Window
import Vornak.Ui
import Vornak.Screens

// The large picture behind the home page (and behind the shell's wide layout): the home list's
// pick for this width, covering its box a little above the centre, dimmed and faded into the page.
// Without pictures the accent glow stands in.
Item {
    id: root
    objectName: "home-hero"
    // The horizontal centre of the picture's box, or null for the whole width.
    property var centre: null
    // The launch counter that rotates the pictures.
    property int launch: 0
    readonly property var span: HomeRules.heroSpan(width, centre)
    readonly property var pick: HomeRules.heroImageFor(span.width, launch)
    readonly property string path: pick.path

    clip: true

    GradientBackdrop {
        anchors.fill: parent
        visible: root.path === ""
        centre: Qt.point(0, -1.15)
    }
    Item {
        id: box
        visible: root.path !== ""
        x: root.span.left
        width: root.span.width
        height: root.height
        clip: true
        Image {
            id: image
            objectName: "home-hero-image"
            readonly property rect cover: HomeRules.coverRect(box.width, box.height, implicitWidth, implicitHeight, 0, -0.4)
            x: cover.x
            y: cover.y
            width: cover.width
            height: cover.height
            // Decoded only where it shows, once its box has its width.
            source: root.path !== "" && root.visible && box.width > 0 ? "qrc:/vornak/" + root.path : ""
            sourceSize.width: Math.max(1, Math.round(box.width * Screen.devicePixelRatio))
            opacity: Theme.tokens.heroOpacity
            smooth: true
            mipmap: true
            asynchronous: false
        }
    }
    HeroFade {
        anchors.fill: parent
        visible: root.path !== ""
    }
}
