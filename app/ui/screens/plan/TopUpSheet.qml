import QtQuick
import QtQuick.Window
import Vornak.Ui
import Vornak.Screens

// Buying extra gigabytes for the mobile network mode: the packages of the session's offer, one of
// them chosen, and the card payment of the chosen one. It closes itself once the payment page opened.
Column {
    id: root
    objectName: "topup-sheet"
    property TopUpSheetModel sheet: TopUpSheetModel {}
    readonly property real innerWidth: width - 40

    width: parent ? parent.width : implicitWidth
    padding: 20
    topPadding: 4

    // Also for a model handed over from outside.
    Connections {
        target: root.sheet
        function onCloseRequested() { Overlays.close(root, true) }
    }
    TopUpSheetHeader {
        width: root.innerWidth
        closeAction: function() { Overlays.close(root) }
    }
    Item { width: 1; height: 6 }
    Flickable {
        id: scroller
        width: root.innerWidth
        height: Math.min(body.implicitHeight, Math.max(200, (Window.height > 0 ? Window.height : 880) * 0.86 - 100))
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: scroller.width
            Text {
                width: parent.width
                text: Texts.mobileQuotaSharedNote
                color: Theme.tokens.secondaryText
                font: Theme.body(15)
                lineHeight: 1.4
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 10; visible: root.sheet.quotaActive }
            TopUpStatusLine {
                visible: root.sheet.quotaActive
                width: parent.width
                quota: root.sheet.quota
            }
            Item { width: 1; height: 14 }
            Column {
                objectName: "topup-packages"
                width: parent.width
                spacing: 8
                Accessible.role: Accessible.Grouping
                Accessible.name: Texts.topUpHowManyGigabytes
                Repeater {
                    model: root.sheet.packages
                    TopUpPackageOption {
                        required property var modelData
                        objectName: "topup-pkg-" + modelData.id
                        width: body.width
                        pkg: modelData
                        selected: modelData.id === root.sheet.selectedId
                        tapAction: function() { root.sheet.select(modelData.id) }
                    }
                }
            }
            Item { width: 1; height: 14 }
            TopUpPointRow { width: parent.width; icon: "clock"; text: Texts.purchasedGigabytesNoExpiry }
            Item { width: 1; height: 8 }
            TopUpPointRow {
                width: parent.width
                icon: "check"
                highlighted: true
                text: Texts.regularCountriesUnlimitedWhileActive
            }
            Item { width: 1; height: 16 }
            PrimaryButton {
                objectName: "topup-pay-card"
                width: parent.width
                label: root.sheet.payLabel
                busy: root.sheet.busy
                action: function() { root.sheet.pay() }
            }
            Item { width: 1; height: 10 }
            TopUpPaymentNote { width: parent.width }
        }
    }
}
