import QtQuick
import Vornak.Ui
import Vornak.Screens

// The lower slot while the mobile network mode is on: the quota's use, its bar and the button
// back to unlimited.
Rectangle {
    id: root
    objectName: "home-metered-usage"
    // A quota map (NoticeRules).
    property var quota: ({})
    property var tapAction: null
    readonly property var card: NoticeRules.usageCard(quota)
    readonly property bool compact: NoticeRules.compact(width, 280)
    readonly property int lines: compact ? 3 : 2
    readonly property real inner: width - 28

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(84, content.implicitHeight + 28)
    radius: 16
    color: Theme.tokens.surface
    border.width: 1
    border.color: Theme.tokens.border
    Accessible.role: Accessible.Grouping
    Accessible.name: card.label

    Column {
        id: content
        x: 14
        y: 14
        width: root.inner
        spacing: 0
        Item {
            width: parent.width
            height: root.compact ? texts.implicitHeight + 6 + button.height
                                 : Math.max(texts.implicitHeight, button.height)
            Column {
                id: texts
                anchors.left: parent.left
                width: root.compact ? parent.width : parent.width - button.width - 10
                anchors.verticalCenter: root.compact ? undefined : parent.verticalCenter
                Text {
                    objectName: "home-metered-usage-title"
                    width: parent.width
                    text: root.card.title
                    color: Theme.tokens.primaryText
                    font: Theme.body(15, 600)
                    wrapMode: Text.Wrap
                    maximumLineCount: root.lines
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    objectName: "home-metered-usage-detail"
                    width: parent.width
                    text: root.card.detail
                    color: Theme.tokens.tertiaryText
                    font: Theme.body(12)
                    wrapMode: Text.Wrap
                    maximumLineCount: root.lines
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
            }
            CompactButton {
                id: button
                objectName: "home-metered-usage-button"
                anchors.right: parent.right
                anchors.bottom: root.compact ? parent.bottom : undefined
                anchors.verticalCenter: root.compact ? undefined : parent.verticalCenter
                width: root.compact ? Math.min(implicitWidth, parent.width) : Math.min(implicitWidth, parent.width / 2)
                label: root.card.button
                semanticLabel: root.card.buttonLabel
                action: root.tapAction
            }
        }
        Item { width: 1; height: 3; visible: bar.visible }
        ProgressBar {
            id: bar
            objectName: "home-metered-usage-bar"
            visible: root.card.showBar
            width: parent.width
            value: root.card.barValue
            tone: root.card.barTone
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.card.title
            Accessible.description: root.card.barValueText
        }
    }
}
