import QtQuick
import Vornak.Ui
import Vornak.Screens

// Nothing loads on mobile data: the mobile network mode with the plan's gigabytes, the quota card,
// and the answers (turn the mode on, or top up and turn it on when the quota is spent; not now).
FocusScope {
    id: root
    objectName: "limit-offer-sheet"
    property var model: null
    readonly property real screenHeight: Window.window ? Window.window.height : 880

    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true
    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: scroll.height + 18 + buttons.implicitHeight
    Keys.onEscapePressed: if (root.model) root.model.answer("notNow")

    Flickable {
        id: scroll
        width: parent.width
        height: Math.min(body.implicitHeight, root.screenHeight * 0.62)
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: body
            width: parent.width
            spacing: 14
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                radius: 32
                color: Theme.tokens.warningSoft
                Accessible.ignored: true
                Icon {
                    anchors.centerIn: parent
                    name: "wifi-off"
                    size: 30
                    color: Theme.tokens.warning
                }
            }
            Text {
                objectName: "limit-offer-title"
                width: parent.width
                text: Texts.mobileDataNotLoadingQuestion
                font: Theme.heading(22)
                lineHeight: 1.2
                color: Theme.tokens.primaryText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "limit-offer-text"
                width: parent.width
                text: root.model ? root.model.text : ""
                font: Theme.body(15)
                lineHeight: 1.4
                color: Theme.tokens.secondaryText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            MeteredQuotaCard {
                width: parent.width
                quota: root.model ? root.model.quota : ({})
                extraLine: true
            }
        }
    }
    Column {
        id: buttons
        anchors.top: scroll.bottom
        anchors.topMargin: 18
        width: parent.width
        spacing: 8
        PrimaryButton {
            objectName: "vn-limit-offer-buy"
            visible: root.model ? root.model.exhausted : false
            focus: visible
            width: parent.width
            label: Texts.topUpAndTurnOn
            action: function() { root.model.answer("topUp") }
        }
        PrimaryButton {
            objectName: "vn-limit-offer-enable"
            visible: root.model ? !root.model.exhausted : true
            focus: visible
            width: parent.width
            label: Texts.mobileModeTurnOnAction
            action: function() { root.model.answer("enable") }
        }
        SecondaryButton {
            objectName: "vn-limit-offer-not-now"
            width: parent.width
            label: Texts.notNow
            action: function() { root.model.answer("notNow") }
        }
    }
}
