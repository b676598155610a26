import QtQuick
import Vornak.Ui

// One thing the paid plan includes: a small tick in a tinted circle and its text.
Row {
    id: root
    property string text
    width: parent ? parent.width : implicitWidth
    spacing: 12
    Rectangle {
        id: tick
        width: 24
        height: 24
        radius: 12
        color: Theme.tokens.accentSoft
        Accessible.ignored: true
        Icon { anchors.centerIn: parent; name: "check"; size: 14; color: Theme.tokens.accentText }
    }
    Text {
        width: root.width - tick.width - root.spacing
        anchors.verticalCenter: tick.verticalCenter
        text: root.text
        color: Theme.tokens.primaryText
        font: Theme.body(15)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
}
