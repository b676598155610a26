import QtQuick
import Vornak.Ui

// A notice under the mode rows: an icon, a text and, when there is something to do, a button.
Rectangle {
    id: box
    property string icon
    property string text
    property string actionLabel
    property string actionKey
    property color tone: Theme.tokens.warning
    signal acted()

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(52, Math.max(message.implicitHeight, button.visible ? button.height : 0) + 18)
    radius: 14
    color: Theme.tokens.warningSoft
    border.width: 1
    border.color: Theme.tokens.warningEdge

    Icon {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: box.icon
        size: 20
        color: box.tone
    }
    Text {
        id: message
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: button.visible ? button.left : parent.right
        anchors.rightMargin: button.visible ? 4 : 14
        anchors.verticalCenter: parent.verticalCenter
        text: box.text
        color: Theme.tokens.primaryText
        font: Theme.body(13.5, 500)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    TextActionButton {
        id: button
        objectName: box.actionKey
        visible: box.actionLabel !== ""
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, box.width * 0.4)
        label: box.actionLabel
        tint: Theme.tokens.accentText
        action: visible ? function() { box.acted() } : null
    }
}
