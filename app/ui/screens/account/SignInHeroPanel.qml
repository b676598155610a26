import QtQuick
import QtQuick.Window
import Vornak.Ui
import Vornak.Screens

// The sign-in page's picture: the onboarding list's pick for the panel's width, covering the
// panel, fading into the form beside it (wide) or into the page below it (narrow). Without a
// picture the accent glow stands in; one that fails to load leaves the page's surface colour.
Item {
    id: root
    objectName: "signin-hero"
    property bool wide: false
    property int launch: 0
    readonly property string path: HomeRules.pickHeroImage(width, launch)

    clip: true

    GradientBackdrop {
        anchors.fill: parent
        visible: root.path === ""
        centre: root.wide ? Qt.point(-1.1, -1.1) : Qt.point(0, -1.15)
    }
    Item {
        id: stack
        anchors.fill: parent
        visible: root.path !== ""
        Rectangle {
            anchors.fill: parent
            color: Theme.tokens.surface
        }
        WidePicture {
            readonly property rect cover: HomeRules.coverRect(stack.width, stack.height, implicitWidth, implicitHeight,
                                                              0, root.wide ? -0.4 : -0.5)
            x: cover.x
            y: cover.y
            width: cover.width
            height: cover.height
            decodeWidth: Math.round(stack.width * Screen.devicePixelRatio)
            wanted: root.path !== "" ? "qrc:/vornak/" + root.path : ""
            smooth: true
        }
        FadeGradient {
            // Wide: towards the form beside the picture, which stands at the end of the reading direction.
            readonly property bool reversed: root.wide && Theme.rtl
            readonly property var opacities: root.wide ? [0.25, 0.5, 1] : [0.2, 0.05, 0.72, 1]
            readonly property var positions: root.wide ? [0, 0.55, 0.99] : [0, 0.34, 0.66, 0.97]
            anchors.fill: parent
            horizontal: root.wide
            colors: (reversed ? opacities.slice().reverse() : opacities).map(o => Theme.alpha(Theme.tokens.surface, o))
            stops: reversed ? positions.map(s => 1 - s).reverse() : positions
        }
    }
}
