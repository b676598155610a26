import QtQuick
import Vornak.Ui

// The small footnote several routing sections end with.
Text {
    width: parent ? parent.width : implicitWidth
    topPadding: 8
    color: Theme.tokens.tertiaryText
    font: Theme.body(12.5)
    lineHeight: 1.4
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignLeft
}
