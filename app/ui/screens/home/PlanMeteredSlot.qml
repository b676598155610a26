import QtQuick
import Vornak.Ui
import Vornak.Screens

// The plan tab's place for the mobile network quota: the quota card while the quota is active and
// the tab shown, and the top-up plate while gigabytes can be bought.
Column {
    id: root
    objectName: "vn-plan-metered-slot"
    property real gap: 16
    property var quota: ({})
    property bool showMeteredTab: false
    property bool topUpAvailable: false
    // The session's offer, or null.
    property var offer: null
    property var infoAction: null
    property var topUpAction: null
    readonly property var slot: NoticeRules.planSlot(quota, showMeteredTab, topUpAvailable, offer !== null && offer !== undefined)

    width: parent ? parent.width : implicitWidth
    visible: slot.block || slot.plate
    Item { width: 1; height: root.gap; visible: root.slot.block }
    MeteredQuotaBlock {
        visible: root.slot.block
        width: parent.width
        quota: root.quota
        infoAction: root.infoAction
    }
    Item { width: 1; height: root.gap; visible: root.slot.plate }
    TopUpPlate {
        visible: root.slot.plate
        width: parent.width
        offer: root.offer || ({})
        tapAction: root.topUpAction
    }
}
