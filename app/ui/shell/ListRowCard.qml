import QtQuick
import Vornak.Ui

// A plain settings row: a small tile with the icon, title and subtitle, trailing element. With an
// action, while active, it is tappable, focusable and a button.
Item {
    id: root
    objectName: "vn-list-row-card"
    property string title
    property string subtitle
    property string icon
    property var action: null
    property bool active: true
    default property alias trailing: trailingHolder.data
    readonly property bool tappable: active && typeof action === "function"
    readonly property alias focusTarget: focusWrap

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(62, texts.implicitHeight + 20)

    PressableScale {
        id: focusWrap
        anchors.fill: parent
        radius: 16
        gap: 0
        keyboardEnabled: root.tappable
        onActivated: if (root.tappable) root.action()
        Accessible.role: root.tappable ? Accessible.Button : Accessible.StaticText
        Accessible.name: root.title
        Accessible.ignored: !root.tappable

        Rectangle {
            anchors.fill: parent
            color: Theme.palette.accentFill
            opacity: tap.pressed ? 0.72 : 0
        }
        Rectangle {
            id: tile
            objectName: "vn-list-row-tile"
            visible: root.icon !== ""
            anchors.left: parent.left
            anchors.leftMargin: 13
            anchors.verticalCenter: parent.verticalCenter
            width: 31
            height: 31
            radius: 6
            color: Theme.palette.muted
            Icon {
                anchors.centerIn: parent
                name: root.icon
                size: 20
                color: Theme.palette.mutedForeground
            }
        }
        Column {
            id: texts
            objectName: "vn-list-row-texts"
            anchors.left: tile.visible ? tile.right : parent.left
            anchors.leftMargin: tile.visible ? 11 : 13
            anchors.right: trailingHolder.left
            anchors.rightMargin: trailingHolder.width > 0 ? 7 : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                width: parent.width
                text: root.title
                color: root.active ? Theme.palette.foreground : Theme.alpha(Theme.palette.mutedForeground, 0.5)
                font: Theme.kit("muted", 500)
                lineHeight: Theme.kitLineHeight("muted")
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                width: parent.width
                visible: root.subtitle !== ""
                text: root.subtitle
                color: Theme.palette.mutedForeground
                font: Theme.kit("muted")
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        Item {
            id: trailingHolder
            objectName: "vn-list-row-trailing"
            anchors.right: parent.right
            anchors.rightMargin: 13
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            z: -1
            enabled: root.tappable
            onClicked: root.action()
        }
    }
}
