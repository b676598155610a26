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
    // Whether this place shows the picture (the shell's and the home page's take turns). Only a
    // shown picture is decoded.
    property bool shown: true
    readonly property var span: HomeRules.heroSpan(width, centre)
    readonly property var pick: HomeRules.heroImageFor(span.width, launch)
    readonly property string path: pick.path

    visible: shown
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
        WidePicture {
            id: image
            objectName: "home-hero-image"
            readonly property rect cover: HomeRules.coverRect(box.width, box.height, implicitWidth, implicitHeight, 0, -0.4)
            x: cover.x
            y: cover.y
            width: cover.width
            height: cover.height
            // Decoded only where it shows, at its box's width.
            decodeWidth: Math.round(box.width * Screen.devicePixelRatio)
            wanted: root.path !== "" && root.shown ? "qrc:/vornak/" + root.path : ""
            opacity: Theme.tokens.heroOpacity
            // Decoded at the width it is drawn and never drawn smaller, so mipmaps would never be
            // sampled; building them costs a software renderer more than the rest of the page.
            smooth: true
            asynchronous: false
        }
    }
    HeroFade {
        anchors.fill: parent
        visible: root.path !== ""
    }
}
