import QtQuick
import Vornak.Ui

// One version line of the update dialog: the label, and at its end the version in a small
// rounded chip in the monospace face.
Item {
    id: root
    property string label
    property string value

    implicitHeight: Math.max(labelText.implicitHeight, chip.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: label + " " + value

    Text {
        id: labelText
        anchors.left: parent.left
        anchors.right: chip.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        color: Theme.tokens.secondaryText
        font: Theme.body(14)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }
    Rectangle {
        id: chip
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(valueText.implicitWidth + 16, root.width / 2)
        height: valueText.implicitHeight + 6
        radius: 6
        color: Theme.tokens.fillSubtle
        border.width: 1
        border.color: Theme.tokens.border
        Text {
            id: valueText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 16)
            text: root.value
            color: Theme.tokens.primaryText
            font.family: Theme.mono().family
            font.pixelSize: 13
            elide: Text.ElideRight
            // A version reads left to right in every language.
            LayoutMirroring.enabled: false
        }
    }
}
