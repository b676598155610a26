import QtQuick
import Vornak.Ui

// A country's picture in its row and in the details: the bolt of the automatic item, the round
// flag of a known country, else up to two initials of its title on a raised disc.
Item {
    id: root
    property string code
    property bool automatic: false
    property string initials
    property real size: 32

    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        visible: root.automatic || root.code.length !== 2
        anchors.fill: parent
        radius: width / 2
        color: Theme.tokens.surfaceRaised
        border.width: root.automatic ? 0 : 1
        border.color: Theme.tokens.borderStrong
        Icon {
            visible: root.automatic
            anchors.centerIn: parent
            name: "bolt"
            size: root.size / 2
            color: Theme.tokens.primaryText
        }
        Text {
            visible: !root.automatic
            anchors.centerIn: parent
            text: root.initials
            font: Theme.heading(root.size * 0.38)
            color: Theme.tokens.secondaryText
        }
    }
    FlagBadge {
        visible: !root.automatic && root.code.length === 2
        code: root.code
        size: root.size
    }
}
