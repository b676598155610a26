import QtQuick
import Vornak.Ui

// The upper-case caption above a card.
Item {
    id: root
    property string text
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 28
    width: parent ? parent.width : implicitWidth
    Text {
        id: label
        y: 20
        width: root.width
        text: UiRules.upperLabel(root.text, Theme.languageCode)
        color: Theme.tokens.tertiaryText
        font: Theme.heading(11, 2)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }
}
