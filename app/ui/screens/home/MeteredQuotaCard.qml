import QtQuick
import Vornak.Ui
import Vornak.Screens

// The short quota card of the limit offer and the network check: used of the limit, its bar, and
// that the quota is shared.
Rectangle {
    id: root
    objectName: "metered-quota-card"
    property var quota: ({})
    property bool extraLine: false
    readonly property var card: NoticeRules.quotaCard(quota)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 28
    radius: 16
    color: Theme.tokens.surface
    border.width: 1
    border.color: Theme.tokens.border
    Accessible.role: Accessible.Grouping
    Accessible.name: card.label

    Column {
        id: column
        x: 14
        y: 14
        width: root.width - 28
        Item {
            width: parent.width
            height: Math.max(used.implicitHeight, value.implicitHeight)
            Text {
                id: used
                anchors.left: parent.left
                anchors.baseline: value.baseline
                text: root.card.usedLabel
                color: Theme.tokens.secondaryText
                font: Theme.body(14)
            }
            Text {
                id: value
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                text: root.card.value
                color: Theme.tokens.primaryText
                font: Theme.body(15, 600)
            }
        }
        Item { width: 1; height: 10 }
        ProgressBar { width: parent.width; value: root.card.barValue; tone: root.card.barTone }
        Item { width: 1; height: 8 }
        Text {
            width: parent.width
            text: root.card.shared
            color: Theme.tokens.tertiaryText
            font: Theme.body(12)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            visible: root.extraLine
            width: parent.width
            text: root.card.extraLine
            color: Theme.tokens.tertiaryText
            font: Theme.body(12)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
    }
}
