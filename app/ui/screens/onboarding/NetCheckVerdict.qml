import QtQuick
import Vornak.Ui

// The network check's verdict: the toned badge, the title and the explanation, centred.
Column {
    id: root
    property string icon
    property string tone: "ok"
    property string title
    property string text
    spacing: 14
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 64; height: 64; radius: 32
        color: root.tone === "ok" ? Theme.tokens.successSoft : Theme.tokens.warningSoft
        Accessible.ignored: true
        Icon {
            anchors.centerIn: parent
            name: root.icon
            size: 30
            color: root.tone === "ok" ? Theme.tokens.success : Theme.tokens.warning
        }
    }
    Text {
        width: parent.width
        text: root.title
        font: Theme.heading(24)
        lineHeight: 1.2
        color: Theme.tokens.primaryText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        text: root.text
        font: Theme.body(15)
        lineHeight: 1.4
        color: Theme.tokens.secondaryText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
