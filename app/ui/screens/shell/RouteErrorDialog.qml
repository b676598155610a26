import QtQuick
import Vornak.Ui

// A route that cannot show its page: a dialog over a dimmed page with the reason and Close, which
// holds the focus, so Enter, Space and Escape all leave.
Rectangle {
    id: root
    property string message
    signal closed()
    color: Theme.palette.barrier

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: root.closed()
    }
    MouseArea { anchors.fill: parent }

    Rectangle {
        id: card
        objectName: "route-error-dialog"
        anchors.centerIn: parent
        width: Math.min(400, root.width - 40)
        height: column.implicitHeight + 48
        radius: 20
        color: Theme.palette.popover
        border.width: 1
        border.color: Theme.palette.border
        Accessible.role: Accessible.Dialog
        Accessible.name: "Invalid route"

        Column {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 12
            Text {
                objectName: "route-error-title"
                width: parent.width
                text: "Invalid route"
                color: Theme.tokens.primaryText
                font: Theme.heading(20)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
            }
            Text {
                objectName: "route-error-message"
                width: parent.width
                text: root.message
                color: Theme.tokens.secondaryText
                font: Theme.body(15)
                lineHeight: 1.4
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 4 }
            Item {
                width: parent.width
                height: closeButton.height
                PressableScale {
                    id: closeButton
                    objectName: "route-error-close"
                    anchors.right: parent.right
                    width: closeLabel.implicitWidth + 28
                    height: 44
                    radius: 10
                    focus: true
                    autofocus: true
                    onActivated: root.closed()
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close"
                    Text {
                        id: closeLabel
                        anchors.centerIn: parent
                        text: "Close"
                        color: Theme.tokens.accentText
                        font: Theme.body(15, 600)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.closed()
                    }
                }
            }
        }
    }
}
