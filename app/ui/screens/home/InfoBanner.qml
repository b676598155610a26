import QtQuick
import Vornak.Ui

// A toned result: the icon on the tone's soft circle, the title and the text, centred in the space
// it is given, and an extra element under them.
Flickable {
    id: root
    property string tone: "ok"
    property string icon: "check"
    property string title
    property string text
    default property alias extra: extraHolder.data
    readonly property color toneColor: tone === "ok" ? Theme.tokens.success
                                     : tone === "warn" ? Theme.tokens.warning : Theme.tokens.danger
    readonly property color softColor: tone === "ok" ? Theme.tokens.successSoft
                                     : tone === "warn" ? Theme.tokens.warningSoft : Theme.tokens.dangerSoft
    clip: true
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: 10
        width: root.width - 20
        y: Math.max(0, (root.height - implicitHeight) / 2)
        spacing: 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: 32
            color: root.softColor
            Accessible.ignored: true
            Icon { anchors.centerIn: parent; name: root.icon; size: 30; color: root.toneColor }
        }
        Item { width: 1; height: 14 }
        Text {
            objectName: "info-banner-title"
            width: parent.width
            text: root.title
            font: Theme.heading(22)
            lineHeight: 1.2
            color: Theme.tokens.primaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 10 }
        Text {
            objectName: "info-banner-text"
            width: parent.width
            text: root.text
            font: Theme.body(15)
            lineHeight: 1.4
            color: Theme.tokens.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: extraHolder.children.length > 0 ? 18 : 0 }
        Item {
            id: extraHolder
            width: parent.width
            height: childrenRect.height
        }
    }
}
