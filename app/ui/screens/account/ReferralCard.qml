import QtQuick
import QtQuick.Controls
import Vornak.Ui
import Vornak.Screens

// The user's own invitation: the code with its terms, copy and share, and, while the backend
// still allows it, the way to enter a friend's code.
Rectangle {
    id: root
    objectName: "vn-referral-card"
    // The share button is the page's main action.
    property bool emphasised: false
    // Smaller header and spacing.
    property bool compact: false
    property ReferralCardModel referral: ReferralCardModel {}

    visible: referral.available
    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: column.implicitHeight + (compact ? 28 : 40)
    radius: 20
    color: Theme.tokens.surface
    border.color: Theme.tokens.border
    border.width: 1

    Column {
        id: column
        x: root.compact ? 14 : 20
        y: root.compact ? 14 : 20
        width: root.width - 2 * x
        spacing: root.compact ? 10 : 14

        // Compact: a small icon in front of the title, the description under it.
        Column {
            visible: root.compact
            width: parent.width
            spacing: 4
            Row {
                anchors.left: parent.left
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "gift"
                    size: 18
                    color: Theme.tokens.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.inviteFriend
                    color: Theme.tokens.primaryText
                    font: Theme.heading(17)
                    Accessible.role: Accessible.Heading
                }
            }
            Text {
                width: parent.width
                text: root.referral.description
                color: Theme.tokens.secondaryText
                font: Theme.body(13)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
        // Full: a round tile beside the title and the description.
        Item {
            visible: !root.compact
            width: parent.width
            height: Math.max(tile.height, fullTexts.implicitHeight)
            Rectangle {
                id: tile
                // Anchored, so that right to left it stands at the start like its texts.
                anchors.left: parent.left
                width: 48
                height: 48
                radius: 24
                color: Theme.tokens.accentSoft
                Icon {
                    anchors.centerIn: parent
                    name: "gift"
                    size: 24
                    color: Theme.tokens.accent
                }
            }
            Column {
                id: fullTexts
                anchors.left: tile.right
                anchors.leftMargin: 14
                anchors.right: parent.right
                spacing: 4
                Text {
                    width: parent.width
                    text: Texts.inviteFriend
                    color: Theme.tokens.primaryText
                    font: Theme.heading(20)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.Heading
                }
                Text {
                    objectName: "vn-referral-description"
                    width: parent.width
                    text: root.referral.description
                    color: Theme.tokens.secondaryText
                    font: Theme.body(14)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }
        Text {
            objectName: "vn-referral-terms"
            width: parent.width
            visible: text !== ""
            text: root.referral.terms
            color: Theme.tokens.secondaryText
            font: Theme.body(13, 600)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Item {
            width: parent.width
            height: Math.max(pill.height, copyButton.height)
            Rectangle {
                id: pill
                anchors.left: parent.left
                anchors.right: copyButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                height: Math.max(40, codeText.implicitHeight + 16)
                radius: height / 2
                color: Theme.tokens.surfaceRaised
                border.color: Theme.tokens.border
                Text {
                    id: codeText
                    objectName: "vn-referral-code"
                    anchors.centerIn: parent
                    width: parent.width - 24
                    text: root.referral.code
                    color: Theme.tokens.primaryText
                    font: Theme.body(17, 700, 1)
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    horizontalAlignment: Text.AlignHCenter
                }
            }
            PressableScale {
                id: copyButton
                objectName: "vn-referral-copy"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                radius: 22
                circle: true
                onActivated: root.referral.copyCode()
                ToolTip.visible: copyTap.containsMouse
                ToolTip.text: Texts.copyButton
                Accessible.role: Accessible.Button
                Accessible.name: Texts.copyButton
                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: Theme.tokens.fillSubtle
                }
                Icon {
                    anchors.centerIn: parent
                    name: "copy"
                    size: 20
                    color: Theme.tokens.primaryText
                }
                MouseArea {
                    id: copyTap
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.referral.copyCode()
                }
            }
        }
        Loader {
            width: parent.width
            sourceComponent: root.emphasised ? primaryShare : secondaryShare
        }
        TextActionButton {
            objectName: "vn-referral-have-code"
            visible: root.referral.canApply
            width: parent.width
            label: Texts.referralHaveCode
            action: function() { root.referral.openSheet(root) }
        }
    }

    Component {
        id: primaryShare
        PrimaryButton {
            objectName: "vn-referral-share"
            label: Texts.shareButton
            action: function() { root.referral.share() }
        }
    }
    Component {
        id: secondaryShare
        SecondaryButton {
            objectName: "vn-referral-share"
            label: Texts.shareButton
            icon: "share"
            action: function() { root.referral.share() }
        }
    }
}
