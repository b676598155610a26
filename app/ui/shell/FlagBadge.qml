import QtQuick
import QtQuick.Window
import Vornak.Ui

// A country's round flag (its letters when the set has no such flag), or a plain disc (with a lightning bolt when the choice is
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
    readonly property bool imageKnown: UiRules.hasFlag(flag)
    readonly property bool showsFlag: flag !== ""

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: Theme.tokens.surfaceRaised
        Image {
            objectName: "vn-flag-image"
            anchors.fill: parent
            visible: root.showsFlag && root.imageKnown
            source: visible ? "image://vnflag/" + root.flag : ""
            sourceSize.width: Math.ceil(root.size * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(root.size * Screen.devicePixelRatio)
            // Decoded at its drawn size: no mipmaps to build.
            smooth: true
        }
        Text {
            anchors.centerIn: parent
            visible: root.showsFlag && !root.imageKnown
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
