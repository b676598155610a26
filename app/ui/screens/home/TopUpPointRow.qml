import QtQuick
import Vornak.Ui

// One point of the top-up sheet: an icon and its text.
Row {
    id: root
    property string icon
    property string text
    property bool highlighted: false

    width: parent ? parent.width : implicitWidth
    spacing: 10
    Icon {
        id: glyph
        y: 2
        name: root.icon
        size: 16
        color: root.highlighted ? Theme.tokens.success : Theme.tokens.secondaryText
    }
    Text {
        width: root.width - glyph.width - root.spacing
        text: root.text
        color: Theme.tokens.secondaryText
        font: Theme.body(14)
        lineHeight: 1.4
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
}
