import QtQuick
import Vornak.Ui
import Vornak.Screens

// The top-up sheet's line on the quota now: used of the limit, and when the gigabytes come back
// and what was bought.
Row {
    id: root
    objectName: "topup-status"
    property var quota: ({})
    readonly property var status: NoticeRules.topUpStatus(quota)

    width: parent ? parent.width : implicitWidth
    spacing: 8
    Icon {
        id: icon
        name: root.status.exhausted ? "alert" : "bolt"
        size: 18
        color: root.status.exhausted ? Theme.tokens.danger : Theme.tokens.warning
    }
    Column {
        width: root.width - icon.width - root.spacing
        Text {
            objectName: "topup-status-first"
            width: parent.width
            text: root.status.first
            color: root.status.exhausted ? Theme.tokens.danger : Theme.tokens.secondaryText
            font: Theme.body(13)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            objectName: "topup-status-detail"
            visible: root.status.detail !== ""
            width: parent.width
            text: root.status.detail
            color: Theme.tokens.secondaryText
            font: Theme.body(13)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
