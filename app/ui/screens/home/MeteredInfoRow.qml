import QtQuick
import Vornak.Ui

// One row of the mobile network mode sheet: an icon in a circle, a title and a text.
Row {
    id: root
    property string icon
    property string title
    property string text
    property bool highlighted: false

    width: parent ? parent.width : implicitWidth
    spacing: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: title + ". " + text
    Rectangle {
        id: badge
        width: 36
        height: 36
        radius: 18
        color: root.highlighted ? Theme.tokens.successSoft : Theme.tokens.surface
        Accessible.ignored: true
        Icon {
            anchors.centerIn: parent
            name: root.icon
            size: 20
            color: root.highlighted ? Theme.tokens.success : Theme.tokens.secondaryText
        }
    }
    Column {
        width: root.width - badge.width - root.spacing
        spacing: 2
        Text {
            width: parent.width
            text: root.title
            color: Theme.tokens.primaryText
            font: Theme.body(15, 600)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            width: parent.width
            text: root.text
            color: Theme.tokens.secondaryText
            font: Theme.body(14)
            lineHeight: 1.4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
