import QtQuick
import Vornak.Ui

// Which TV asks to sign in, when, and the code it shows, with the warning to confirm only a TV in
// front of the user.
Column {
    id: root
    property string deviceTitle
    property string requestLine
    property string codeText
    spacing: 14

    Text {
        width: root.width
        text: Texts.tvSignInConfirmTitle
        color: Theme.tokens.primaryText
        font: Theme.heading(26)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
    }
    Text {
        width: root.width
        text: Texts.tvConfirmWarning
        color: Theme.tokens.secondaryText
        font: Theme.body(15)
        lineHeight: 1.3
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    Rectangle {
        objectName: "tv-confirm-box"
        width: root.width
        height: box.implicitHeight + 36
        radius: 18
        color: Theme.tokens.surface
        border.color: Theme.tokens.border
        Column {
            id: box
            x: 18
            y: 18
            width: parent.width - 36
            spacing: 14
            Row {
                width: parent.width
                spacing: 12
                Rectangle {
                    width: 44
                    height: 44
                    radius: 12
                    color: Theme.tokens.accentSoft
                    Icon {
                        anchors.centerIn: parent
                        name: "tv"
                        size: 24
                        color: Theme.tokens.accent
                    }
                }
                Column {
                    width: parent.width - 56
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "tv-confirm-device"
                        width: parent.width
                        text: root.deviceTitle
                        color: Theme.tokens.primaryText
                        font: Theme.heading(18)
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        objectName: "tv-confirm-requested"
                        width: parent.width
                        visible: text !== ""
                        text: root.requestLine
                        color: Theme.tokens.secondaryText
                        font: Theme.body(13)
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.tokens.border
            }
            Text {
                width: parent.width
                text: Texts.tvCodeLabel.toUpperCase()
                color: Theme.tokens.tertiaryText
                font: Theme.body(12, 600, 1.5)
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                objectName: "tv-confirm-code"
                width: parent.width
                text: root.codeText
                color: Theme.tokens.primaryText
                font: Theme.heading(34, 4)
                horizontalAlignment: Text.AlignLeft
            }
        }
    }
    Row {
        width: root.width
        spacing: 8
        Icon {
            name: "devices"
            size: 18
            color: Theme.tokens.secondaryText
        }
        Text {
            width: parent.width - 26
            text: Texts.tvApprovalSignInNote
            color: Theme.tokens.secondaryText
            font: Theme.body(13)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
