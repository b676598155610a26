import QtQuick
import Vornak.Ui

// One fact of the details sheet: its label at the start, its value at the end (up to two lines).
Item {
    id: root
    property string label
    property string value
    property bool hairline: false

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 24
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    Rectangle {
        visible: root.hairline
        width: parent.width
        height: 1
        color: Theme.tokens.border
    }
    Text {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width * 0.45)
        text: root.label
        font: Theme.body(14)
        color: Theme.tokens.secondaryText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        Accessible.ignored: true
    }
    Text {
        id: valueText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width - labelText.width - 16)
        text: root.value
        font: Theme.body(15, Font.DemiBold)
        color: Theme.tokens.primaryText
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
        Accessible.ignored: true
    }
}
