import QtQuick
import Vornak.Ui

// An info line: the icon and the text beside it.
Row {
    id: root
    property string text
    property int size: 14
    spacing: 10
    Icon { name: "info"; size: 16; color: Theme.tokens.secondaryText; Accessible.ignored: true }
    Text {
        width: root.width - 26
        text: root.text
        font: Theme.body(root.size)
        lineHeight: 1.4
        color: Theme.tokens.secondaryText
        wrapMode: Text.Wrap
    }
}
