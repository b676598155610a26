import QtQuick
import Vornak.Ui
import Vornak.Screens

// The account page: the e-mail, the plan, the devices, the privacy text and the deletion of the
// account, in three cards under the page's title.
PageFrame {
    id: root
    objectName: "account-screen"
    title: Texts.accountTitle
    maxWidth: 560
    property AccountModel account: AccountModel {}

    Flickable {
        id: scroller
        objectName: "account-scroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 16
            y: 8
            width: scroller.width - 32
            spacing: 16

            SectionCard {
                width: parent.width
                NavigationRow {
                    objectName: "account-email"
                    icon: "mail"
                    title: root.account.emailRowTitle
                }
                NavigationRow {
                    objectName: "account-plan"
                    icon: "crown"
                    title: Texts.planLabel
                    subtitle: root.account.planText
                    chevron: true
                    action: function() { root.account.openPlan() }
                }
                NavigationRow {
                    objectName: "account-devices"
                    icon: "devices"
                    title: Texts.devicesTitle
                    subtitle: root.account.devicesSubtitle
                    chevron: true
                    action: function() { root.account.openDevices() }
                }
            }
            SectionCard {
                width: parent.width
                NavigationRow {
                    objectName: "account-privacy"
                    icon: "shield"
                    title: Texts.privacyPolicyLink
                    chevron: true
                    action: function() { root.account.openPrivacy() }
                }
            }
            SectionCard {
                width: parent.width
                PressableScale {
                    id: deleteRow
                    objectName: "account-delete"
                    width: parent ? parent.width : 320
                    height: 56
                    radius: 18
                    gap: 0
                    onActivated: root.account.deleteAccount(root)
                    Accessible.role: Accessible.Button
                    Accessible.name: Texts.deleteAccountAction

                    Rectangle {
                        anchors.fill: parent
                        color: Theme.tokens.fillSubtle
                        opacity: deleteTap.pressed ? 1 : 0
                    }
                    Icon {
                        id: deleteIcon
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: "trash"
                        size: 20
                        color: Theme.tokens.danger
                    }
                    Text {
                        anchors.left: deleteIcon.right
                        anchors.leftMargin: 14
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.deleteAccountAction
                        color: Theme.tokens.danger
                        font: Theme.body(16, 600)
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    MouseArea {
                        id: deleteTap
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.account.deleteAccount(root)
                    }
                }
            }
        }
    }
}
