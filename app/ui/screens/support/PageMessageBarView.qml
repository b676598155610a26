import QtQuick
import Vornak.Ui
import Vornak.Screens

// A page's message bar at its bottom edge: the text, the action button when there is one, and a
// close control. Escape closes it while it has the focus.
FocusScope {
    id: root
    objectName: "page-message-bar"
    property PageMessageBar bar
    property real bottomGap: 12

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: bottomGap
    height: card.height
    visible: bar && bar.shown
    z: 50
    Keys.onEscapePressed: bar.dismiss()

    Rectangle {
        id: card
        objectName: "page-message-bar-card"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 24, 520)
        height: Math.max(52, content.implicitHeight + 20)
        radius: 14
        color: Theme.dark ? "#2F3440" : "#23262D"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.bar ? root.bar.text : ""

        Row {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                objectName: "page-message-bar-text"
                width: content.width - (action.visible ? action.width + content.spacing : 0) - close.width - content.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: root.bar ? root.bar.text : ""
                color: "#FFFFFF"
                font: Theme.body(13.5)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            PressableScale {
                id: action
                objectName: "page-message-bar-action"
                visible: root.bar && root.bar.hasAction
                keyboardEnabled: visible
                anchors.verticalCenter: parent.verticalCenter
                width: label.implicitWidth + 20
                height: 40
                radius: 10
                onActivated: root.bar.act()
                Accessible.role: Accessible.Button
                Accessible.name: label.text
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: root.bar ? root.bar.actionLabel : ""
                    color: Theme.dark ? Theme.tokens.accentText : "#8DB6FF"
                    font: Theme.body(13.5, 700)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.bar.act()
                }
            }
            SupportIconButton {
                id: close
                objectName: "page-message-bar-close"
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                iconSize: 16
                iconColor: "#C9CDD6"
                tip: Texts.closeButton
                action: function() { root.bar.dismiss() }
            }
        }
    }
}
