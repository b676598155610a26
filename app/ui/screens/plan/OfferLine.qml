import QtQuick
import Vornak.Ui

// One entry of the trial offer's timeline: a circle (ticked once done) and "head — tail", the
// circle beside the text's first line.
Item {
    id: root
    property bool done: false
    property string head
    property string tail
    property color tint: Theme.tokens.secondaryText

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(circle.y + circle.height, text.implicitHeight)

    FontMetrics { id: metrics; font: Theme.body(15) }
    Rectangle {
        id: circle
        anchors.left: parent.left
        y: Math.max(0, (metrics.height - height) / 2)
        width: 24
        height: 24
        radius: 12
        color: root.done ? Theme.tokens.accentSoft : "transparent"
        border.width: root.done ? 0 : 2
        border.color: Theme.tokens.border
        Accessible.ignored: true
        Icon { visible: root.done; anchors.centerIn: parent; name: "check"; size: 14; color: Theme.tokens.accentText }
    }
    Text {
        id: text
        anchors.left: circle.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        textFormat: Text.StyledText
        text: "<b>" + root.escaped(root.head) + "</b> — " + root.escaped(root.tail)
        color: root.tint
        font: Theme.body(15)
        lineHeight: 1.6
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.name: root.head + " — " + root.tail
    }
    function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
}
