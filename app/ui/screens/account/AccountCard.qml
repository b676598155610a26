import QtQuick
import Vornak.Ui
import Vornak.Screens

// The account summary at the top of the more tab: the e-mail and the plan; the whole card opens
// the account page.
PressableScale {
    id: root
    objectName: "more-account"
    property AccountModel account: AccountModel {}

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(68, texts.implicitHeight + 28)
    radius: 18
    fill: Theme.tokens.surface
    onActivated: account.openAccount()
    Accessible.role: Accessible.Button
    Accessible.name: account.cardAccessibleName

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: tap.pressed ? Theme.tokens.surfaceRaised : Theme.tokens.surface
        border.color: Theme.tokens.border
        border.width: 1
    }
    Rectangle {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 20
        color: Theme.tokens.accentSoft
        Icon {
            anchors.centerIn: parent
            name: "user"
            size: 20
            color: Theme.tokens.accent
        }
    }
    Column {
        id: texts
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "more-account-title"
            width: parent.width
            text: root.account.cardTitle
            color: Theme.tokens.primaryText
            font: Theme.body(16, 600)
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            objectName: "more-account-plan"
            width: parent.width
            text: root.account.planText
            color: Theme.tokens.secondaryText
            font: Theme.body(13)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: Theme.rtl ? "chevron-back" : "chevron-forward"
        size: 18
        color: Theme.tokens.tertiaryText
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.account.openAccount()
    }
}
