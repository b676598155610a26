import QtQuick
import Vornak.Ui

// The notifications-off card: what is missed, and a button to the system's notification settings.
Rectangle {
    id: root
    objectName: "notif-permission-card"
    signal turnOn()

    width: parent ? parent.width : 360
    height: row.implicitHeight + 28
    radius: 14
    color: Theme.palette.card
    border.width: 1
    border.color: Theme.tokens.warningEdge

    Row {
        id: row
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 28
        spacing: 11
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 20
            color: Theme.tokens.warningSoft
            Icon {
                anchors.centerIn: parent
                name: "bell-off"
                size: 18
                color: Theme.tokens.warning
            }
        }
        Column {
            width: row.width - 40 - button.width - 2 * row.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: Texts.notificationsOffTitle
                color: Theme.tokens.primaryText
                font: Theme.body(13, 700)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                width: parent.width
                text: Texts.notificationsOffConsequence
                color: Theme.tokens.tertiaryText
                font: Theme.body(11.5)
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        PressableScale {
            id: button
            objectName: "notif-permission-turn-on"
            anchors.verticalCenter: parent.verticalCenter
            width: label.implicitWidth + 20
            height: 40
            radius: 10
            onActivated: root.turnOn()
            Accessible.role: Accessible.Button
            Accessible.name: label.text
            Text {
                id: label
                anchors.centerIn: parent
                text: Texts.turnOnAction
                color: Theme.tokens.accentText
                font: Theme.body(13, 700)
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.turnOn()
            }
        }
    }
}
