import QtQuick
import Vornak.Ui

// One numbered step of the network check, read as one group; the third holds a link button.
Rectangle {
    id: root
    property int number: 1
    property string icon
    property string title
    property string text
    property string actionLabel
    property var action: null
    property string actionName
    radius: 18
    color: Theme.tokens.surface
    border.color: Theme.tokens.border
    implicitHeight: Math.max(body.implicitHeight, 32) + 32
    Accessible.role: Accessible.Grouping
    Accessible.name: title + ". " + text

    Rectangle {
        id: badge
        anchors.left: parent.left
        anchors.leftMargin: 16
        y: 16
        width: 32
        height: 32
        radius: 16
        color: Theme.tokens.accentSoft
        Accessible.ignored: true
        Text {
            anchors.centerIn: parent
            text: root.number
            font: Theme.heading(15)
            color: Theme.tokens.accentText
        }
    }
    Column {
        id: body
        anchors.left: badge.right
        anchors.leftMargin: 12
        y: 16
        width: root.width - 76
        spacing: 4
        Row {
            spacing: 8
            width: parent.width
            Icon {
                name: root.icon
                size: 20
                color: Theme.tokens.secondaryText
                Accessible.ignored: true
            }
            Text {
                width: parent.width - 28
                text: root.title
                font: Theme.body(16, 600)
                color: Theme.tokens.primaryText
                wrapMode: Text.Wrap
            }
        }
        Text {
            width: parent.width
            text: root.text
            font: Theme.body(14)
            lineHeight: 1.4
            color: Theme.tokens.secondaryText
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: root.actionLabel !== "" ? 6 : 0 }
        PressableScale {
            objectName: root.actionName
            // At the start of the text: on the right in right-to-left layouts.
            x: LayoutMirroring.enabled ? parent.width - width : 0
            visible: root.actionLabel !== ""
            height: 44
            width: Math.min(parent.width, linkRow.implicitWidth + 28)
            radius: 12
            onActivated: if (typeof root.action === "function") root.action()
            Accessible.role: Accessible.Button
            Accessible.name: root.actionLabel
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 36
                radius: 12
                color: Theme.tokens.surfaceRaised
                border.color: Theme.tokens.borderStrong
                Row {
                    id: linkRow
                    anchors.centerIn: parent
                    spacing: 6
                    Icon { name: "share"; size: 16; color: Theme.tokens.primaryText; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: root.actionLabel
                        font: Theme.body(14, 600)
                        color: Theme.tokens.primaryText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: parent.activated()
            }
        }
    }
}
