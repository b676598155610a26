import QtQuick
import Vornak.Ui

// A country's flag in a circle, or a plain disc (with a lightning bolt when the choice is
// automatic). With a flag and `automatic`, a small bolt badge sits over the bottom-right corner.
Item {
    id: root
    objectName: "vn-flag-badge"
    property string code
    property real size: 40
    property bool automatic: false
    // The bolt badge: 11, 3, 2, 20 everywhere; 14, 4, 3, 26 for the 60-pixel badge of the place card.
    property real badgeIconSize: 11
    property real badgeOffset: 3
    property real badgeRingSpread: 2
    property real badgeDiameter: 20

    readonly property string flag: UiRules.flagCode(code)
    readonly property var stripes: UiRules.flagStripes(flag)
    readonly property bool showsFlag: flag !== ""

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: Theme.tokens.surfaceRaised
        // Stripe flags are drawn, clipped to the circle; other codes show their letters on the disc.
        Canvas {
            id: stripesView
            anchors.fill: parent
            visible: root.showsFlag && root.stripes.colors.length > 0
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const colors = root.stripes.colors
                if (colors.length === 0) return
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
                ctx.clip()
                const part = (root.stripes.vertical ? width : height) / colors.length
                for (let i = 0; i < colors.length; ++i) {
                    ctx.fillStyle = colors[i]
                    if (root.stripes.vertical) ctx.fillRect(i * part, 0, part + 0.5, height)
                    else ctx.fillRect(0, i * part, width, part + 0.5)
                }
            }
            Connections {
                target: root
                function onStripesChanged() { stripesView.requestPaint() }
            }
        }
        Text {
            anchors.centerIn: parent
            visible: root.showsFlag && root.stripes.colors.length === 0
            text: root.flag
            color: Theme.tokens.primaryText
            font: Theme.heading(root.size * 0.34, 0.5)
        }
        Icon {
            anchors.centerIn: parent
            visible: !root.showsFlag && root.automatic
            name: "bolt"
            size: root.size / 2
            color: Theme.tokens.primaryText
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.tokens.borderStrong
    }
    Rectangle {
        visible: root.automatic && root.showsFlag
        width: root.badgeDiameter + 2 * root.badgeRingSpread
        height: width
        radius: width / 2
        x: root.size + root.badgeOffset - root.badgeDiameter - root.badgeRingSpread
        y: root.size + root.badgeOffset - root.badgeDiameter - root.badgeRingSpread
        color: Theme.tokens.surface
        Rectangle {
            anchors.centerIn: parent
            width: root.badgeDiameter
            height: width
            radius: width / 2
            color: Theme.tokens.surfaceRaised
            Icon {
                anchors.centerIn: parent
                name: "bolt"
                size: root.badgeIconSize
                color: Theme.tokens.primaryText
            }
        }
    }
}
