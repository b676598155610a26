import QtQuick
import Vornak.Ui
import Vornak.Screens

// The plan tab's full quota card: the plan's gigabytes with their bar and period, what was bought,
// and that regular countries have no limit.
Rectangle {
    id: root
    objectName: "vn-metered-quota-card"
    property var quota: ({})
    property var infoAction: null
    readonly property var block: NoticeRules.quotaBlock(quota)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 32
    radius: 20
    color: Theme.tokens.surface
    border.width: 1
    border.color: Theme.tokens.border

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        Row {
            width: parent.width
            spacing: 8
            Accessible.role: Accessible.Heading
            Accessible.name: root.block.title
            Icon { id: modeIcon; anchors.verticalCenter: parent.verticalCenter; name: "bolt"; size: 20; color: Theme.tokens.warning }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - modeIcon.width - chip.width - 16
                text: root.block.title
                color: Theme.tokens.primaryText
                font: Theme.body(16, 600)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            StatusChip { id: chip; anchors.verticalCenter: parent.verticalCenter; text: root.block.chip; tone: "warn" }
        }
        Item { width: 1; height: 8 }
        QuotaFigureRow {
            objectName: "vn-metered-quota-plan"
            width: parent.width
            label: root.block.planLabel
            value: root.block.planValue
        }
        Item { width: 1; height: 6 }
        ProgressBar {
            width: parent.width
            value: root.block.barValue
            tone: root.block.barTone
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.block.barLabel
            Accessible.description: root.block.barValueText
        }
        Item { width: 1; height: 5 }
        Text {
            width: parent.width
            text: root.block.periodLine
            color: Theme.tokens.tertiaryText
            font: Theme.body(12)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Item { width: 1; height: 8 }
        Rectangle { width: parent.width; height: 1; color: Theme.tokens.border }
        Item { width: 1; height: 8 }
        QuotaFigureRow {
            objectName: "vn-metered-quota-purchased"
            width: parent.width
            label: root.block.purchasedLabel
            value: root.block.purchasedValue
        }
        Item { width: 1; height: 2 }
        Text {
            width: parent.width
            text: root.block.purchasedNote
            color: Theme.tokens.tertiaryText
            font: Theme.body(12)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Item { width: 1; height: 8 }
        Rectangle { width: parent.width; height: 1; color: Theme.tokens.border }
        Item { width: 1; height: 7 }
        Flow {
            width: parent.width
            spacing: 4
            Row {
                spacing: 6
                Icon { anchors.verticalCenter: parent.verticalCenter; name: "check"; size: 16; color: Theme.tokens.success }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, column.width - 22)
                    text: root.block.regularLine
                    color: Theme.tokens.secondaryText
                    font: Theme.body(14)
                    wrapMode: Text.Wrap
                }
            }
            MeteredWhatIsLink {
                visible: typeof root.infoAction === "function"
                tapAction: root.infoAction
            }
        }
    }
}
