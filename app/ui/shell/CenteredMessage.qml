import QtQuick
import Vornak.Ui

// A large icon and a message in the heading face, aligned to the start.
Column {
    id: root
    property string icon
    property color color: Theme.tokens.secondaryText
    property string text
    width: parent ? parent.width : implicitWidth
    topPadding: 40
    spacing: 18
    Icon {
        name: root.icon
        size: 48
        color: root.color
    }
    Text {
        width: root.width
        text: root.text
        color: Theme.tokens.primaryText
        font: Theme.heading(22)
        lineHeight: 1.3
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }
}
