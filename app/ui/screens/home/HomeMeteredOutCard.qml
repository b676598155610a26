import QtQuick
import Vornak.Ui
import Vornak.Screens

// The lower slot once the quota is used up and no tunnel is up: the limit has run out, when it
// comes back, and the top-up button when one is offered. Only the button takes taps.
Rectangle {
    id: root
    objectName: "home-metered-out"
    property var quota: ({})
    // The top-up button's label and action; no button without an action.
    property string topUpLabel
    property var topUpAction: null
    readonly property bool withTopUp: typeof topUpAction === "function"
    readonly property var card: NoticeRules.outCard(quota, withTopUp)
    readonly property bool compact: NoticeRules.compact(width, 280)

    visible: card.shown
    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: card.shown ? Math.max(84, content.implicitHeight + 28) : 0
    radius: 16
    color: Theme.tokens.dangerSoft
    border.width: 1
    border.color: Theme.tokens.dangerEdge
    Accessible.role: Accessible.Grouping
    Accessible.name: card.label || ""

    Column {
        id: content
        x: 14
        y: 14
        width: root.width - 28
        Item {
            width: parent.width
            height: !root.withTopUp ? texts.implicitHeight
                  : root.compact ? texts.implicitHeight + 6 + button.height
                  : Math.max(texts.implicitHeight, button.height)
            Row {
                id: texts
                anchors.left: parent.left
                width: root.compact || !root.withTopUp ? parent.width : parent.width - button.width - 10
                anchors.verticalCenter: root.compact || !root.withTopUp ? undefined : parent.verticalCenter
                spacing: 8
                Icon {
                    id: alert
                    name: "alert"
                    size: 20
                    color: Theme.tokens.danger
                }
                Column {
                    width: texts.width - alert.width - 8
                    Text {
                        objectName: "home-metered-out-title"
                        width: parent.width
                        text: root.card.title || ""
                        color: Theme.tokens.danger
                        font: Theme.body(15, 600)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Text {
                        objectName: "home-metered-out-detail"
                        width: parent.width
                        text: root.card.detail || ""
                        color: Theme.tokens.secondaryText
                        font: Theme.body(12)
                        wrapMode: Text.Wrap
                        maximumLineCount: root.card.detailLines || 2
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
            CompactButton {
                id: button
                objectName: "home-metered-out-button"
                visible: root.withTopUp
                anchors.right: parent.right
                anchors.bottom: root.compact ? parent.bottom : undefined
                anchors.verticalCenter: root.compact ? undefined : parent.verticalCenter
                width: root.compact ? Math.min(implicitWidth, parent.width) : Math.min(implicitWidth, parent.width / 2)
                keyboardEnabled: root.withTopUp
                label: root.topUpLabel
                action: root.topUpAction
            }
        }
        Item { width: 1; height: root.withTopUp ? 3 : 8 }
        ProgressBar {
            width: parent.width
            value: 1
            tone: "danger"
        }
    }
}
