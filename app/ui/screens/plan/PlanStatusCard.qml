import QtQuick
import Vornak.Ui
import Vornak.Screens

// The plan tab's status card: the plan's name with its pill, the line under it, the share of the
// period still ahead with the days left, and the one action that fits. In the metered layout it is
// tighter, puts a secondary action beside the note and bar when there is room for its label, and
// ends with the devices row.
Rectangle {
    id: root
    objectName: "vn-plan-status"
    property PlanScreenModel plan
    property bool metered: false
    readonly property var card: plan ? plan.card : ({})
    readonly property bool none: plan ? plan.kind === "none" : true
    readonly property var pill: card.pill || null
    readonly property var progress: card.progress || null
    readonly property var action: card.action || null
    readonly property bool primaryAction: action !== null && action.primary
    readonly property bool secondaryAction: action !== null && !action.primary
    readonly property real labelWidth: labelMetrics.advanceWidth
    // The compact action beside the note and bar (metered layout, both present, room for its label).
    readonly property bool actionBeside: metered && secondaryAction && (card.note !== "" || progress !== null)
                                         && plan.compactBeside(upper.width, labelMetrics.advanceWidth)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: metered ? upper.implicitHeight + 18 + 8 + 1 + devicesRow.height
                            : upper.implicitHeight + 36
    radius: 20
    color: Theme.tokens.surface
    border.width: 1
    border.color: Theme.tokens.border
    clip: metered

    TextMetrics {
        id: labelMetrics
        font: Theme.body(15, 600)
        text: root.action ? root.action.label : ""
    }

    Column {
        id: upper
        x: 18
        y: 18
        width: root.width - 36

        // Not loaded yet: one row.
        Row {
            visible: root.none
            width: parent.width
            spacing: 10
            Icon { id: noneIcon; name: "crown"; size: 22; color: Theme.tokens.secondaryText }
            Text {
                objectName: "vn-plan-status-text"
                width: parent.width - noneIcon.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: root.card.text || ""
                color: Theme.tokens.secondaryText
                font: Theme.body(15)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }

        Item {
            id: header
            visible: !root.none
            width: parent.width
            height: Math.max(28, title.implicitHeight)
            Icon {
                id: planIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                name: "crown"
                size: 22
                color: Theme.tokens.accentText
            }
            Text {
                id: title
                objectName: "vn-plan-title"
                anchors.left: planIcon.right
                anchors.leftMargin: 8
                anchors.right: chip.visible ? chip.left : parent.right
                anchors.rightMargin: chip.visible ? 8 : 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.plan ? root.plan.title : ""
                color: Theme.tokens.primaryText
                font: Theme.heading(22)
                lineHeight: 1.15
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
            }
            StatusChip {
                id: chip
                objectName: "vn-plan-pill"
                visible: root.pill !== null
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.pill ? root.pill.text : ""
                tone: root.pill ? root.pill.tone : "neutral"
                icon: root.pill ? root.pill.icon : ""
            }
        }
        Item { width: 1; height: root.metered ? 4 : 8; visible: !root.none && lineText.visible }
        Text {
            id: lineText
            objectName: "vn-plan-status-line"
            visible: !root.none && (root.card.text || "") !== ""
            width: parent.width
            text: root.card.text || ""
            color: Theme.tokens.secondaryText
            font: Theme.body(15)
            lineHeight: root.metered ? 1.3 : 1.0
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }

        // Ordinary layout: bar, note, action.
        Item { width: 1; height: 14; visible: !root.metered && root.progress !== null }
        ProgressBar {
            objectName: "vn-plan-progress"
            visible: !root.metered && root.progress !== null
            width: parent.width
            value: root.progress ? root.progress.value : 0
            tone: root.progress ? root.progress.tone : "success"
        }
        Item { width: 1; height: 8; visible: !root.metered && (root.card.note || "") !== "" }
        Text {
            objectName: "vn-plan-note"
            visible: !root.metered && (root.card.note || "") !== ""
            width: parent.width
            text: root.card.note || ""
            color: Theme.tokens.tertiaryText
            font: Theme.body(13)
            horizontalAlignment: Text.AlignLeft
        }
        Item { width: 1; height: 14; visible: !root.metered && root.secondaryAction }
        SecondaryButton {
            objectName: "vn-plan-manage"
            visible: !root.metered && root.secondaryAction
            width: parent.width
            label: root.secondaryAction ? root.action.label : ""
            action: root.secondaryAction ? function() { root.plan.runAction() } : null
        }

        // Metered layout: the info block (note and bar, with the compact action beside or below).
        Item { width: 1; height: 8; visible: root.metered && !root.none && info.visible }
        Item {
            id: info
            objectName: "vn-plan-info"
            readonly property bool hasColumn: (root.card.note || "") !== "" || root.progress !== null
            visible: root.metered && !root.none && (hasColumn || root.secondaryAction)
            width: parent.width
            height: root.actionBeside ? Math.max(infoColumn.implicitHeight, compact.implicitHeight)
                  : infoColumn.implicitHeight + (hasColumn && root.secondaryAction ? 10 : 0)
                    + (root.secondaryAction ? compact.implicitHeight : 0)
            Column {
                id: infoColumn
                visible: info.hasColumn
                anchors.left: parent.left
                y: root.actionBeside ? (info.height - implicitHeight) / 2 : 0
                width: root.actionBeside ? parent.width - compact.width - 14 : parent.width
                spacing: 7
                Text {
                    objectName: "vn-plan-note"
                    visible: (root.card.note || "") !== ""
                    width: parent.width
                    text: root.card.note || ""
                    color: Theme.tokens.tertiaryText
                    font: Theme.body(13)
                    horizontalAlignment: Text.AlignLeft
                }
                ProgressBar {
                    objectName: "vn-plan-progress"
                    visible: root.progress !== null
                    width: parent.width
                    value: root.progress ? root.progress.value : 0
                    tone: root.progress ? root.progress.tone : "success"
                }
            }
            PlanCompactAction {
                id: compact
                visible: root.metered && root.secondaryAction
                anchors.right: parent.right
                y: root.actionBeside ? (info.height - height) / 2 : (info.hasColumn ? infoColumn.implicitHeight + 10 : 0)
                width: root.actionBeside ? Math.min(labelMetrics.advanceWidth + 28, parent.width / 2) : parent.width
                label: root.secondaryAction ? root.action.label : ""
                action: function() { root.plan.runAction() }
            }
        }
        // Both layouts end with the primary action.
        Item { width: 1; height: root.metered ? 10 : 14; visible: root.primaryAction }
        PrimaryButton {
            objectName: "vn-plan-status-action"
            visible: root.primaryAction
            width: parent.width
            label: root.primaryAction ? root.action.label : ""
            action: root.primaryAction ? function() { root.plan.runAction() } : null
        }
    }

    // Metered layout: a divider and the devices row end the card.
    Rectangle {
        visible: root.metered
        anchors.bottom: devicesRow.top
        width: root.width
        height: 1
        color: Theme.tokens.border
    }
    NavigationRow {
        id: devicesRow
        objectName: "vn-plan-devices"
        visible: root.metered
        anchors.bottom: parent.bottom
        width: root.width
        height: visible ? Math.max(48, implicitHeight) : 0
        minHeight: 48
        icon: "devices"
        title: Texts.devicesTitle
        subtitle: root.plan ? root.plan.devicesSubtitle : ""
        chevron: true
        action: function() { root.plan.openDevices() }
    }
}
