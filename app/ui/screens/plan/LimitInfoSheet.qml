import QtQuick
import QtQuick.Window
import Vornak.Ui
import Vornak.Screens

// What the mobile network mode is, why it has a limit and how many gigabytes the plan includes;
// with the offer, the buttons to switch it on or not now, else one acknowledgement.
Column {
    id: root
    objectName: "limit-info-sheet"
    property LimitInfoSheetModel sheet: LimitInfoSheetModel {}
    readonly property real innerWidth: width - 40

    width: parent ? parent.width : implicitWidth
    padding: 20
    topPadding: 4

    MeteredInfoHeader {
        width: root.innerWidth
        closeAction: function() { Overlays.close(root) }
    }
    Item { width: 1; height: 8 }
    Flickable {
        id: scroller
        width: root.innerWidth
        height: Math.min(body.implicitHeight, (Window.height > 0 ? Window.height : 880) * 0.62)
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: scroller.width
            Text {
                width: parent.width
                text: Texts.meteredInfoIntro
                color: Theme.tokens.secondaryText
                font: Theme.body(15)
                lineHeight: 1.4
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 16 }
            Column {
                width: parent.width
                spacing: 14
                MeteredInfoRow {
                    width: parent.width
                    icon: "globe"
                    title: Texts.meteredInfoWhenTitle
                    text: Texts.meteredInfoWhenText
                }
                MeteredInfoRow {
                    width: parent.width
                    icon: "info"
                    title: Texts.meteredWhyLimitTitle
                    text: Texts.meteredWhyLimitText
                }
                MeteredInfoRow {
                    objectName: "limit-info-quota"
                    width: parent.width
                    icon: "check"
                    highlighted: true
                    title: Texts.inYourPlan
                    text: root.sheet.quotaLine
                }
            }
        }
    }
    Item { width: 1; height: 16 }
    PrimaryButton {
        objectName: "limit-info-enable"
        visible: root.sheet.offerEnable
        width: root.innerWidth
        label: Texts.mobileModeTurnOnAction
        action: root.sheet.canEnable ? function() { root.sheet.enable() } : null
    }
    Item { width: 1; height: 10; visible: root.sheet.offerEnable }
    TextActionButton {
        objectName: "limit-info-not-now"
        visible: root.sheet.offerEnable
        width: root.innerWidth
        label: Texts.notNow
        action: function() { Overlays.close(root) }
    }
    PrimaryButton {
        objectName: "limit-info-understood"
        visible: !root.sheet.offerEnable
        width: root.innerWidth
        label: Texts.gotIt
        action: function() { Overlays.close(root) }
    }
}
