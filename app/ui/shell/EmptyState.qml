import QtQuick
import Vornak.Ui

// A waiting list: a spinner above a centred text.
Column {
    id: root
    property string text
    width: parent ? parent.width : implicitWidth
    topPadding: 96
    spacing: 16
    Spinner {
        anchors.horizontalCenter: parent.horizontalCenter
        size: 28
        strokeWidth: 2.4
        color: Theme.tokens.secondaryText
    }
    Text {
        width: root.width
        text: root.text
        color: Theme.tokens.secondaryText
        font: Theme.body(15)
        lineHeight: 1.4
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
