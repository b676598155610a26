import QtQuick
import Vornak.Ui
import Vornak.Screens

// The user's own site rules: each with its direction and, when it cannot take effect, why; then
// the input that adds one.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    // The model's "userRules" map.
    property var info: ({})
    readonly property var rows: info.rows || []
    readonly property var hosts: info.names || []

    width: parent ? parent.width : implicitWidth
    SectionTitle {
        objectName: "routing-user-rules-title"
        text: Texts.userRulesTitle
    }
    SectionCard {
        visible: section.hosts.length > 0
        Repeater {
            model: section.hosts
            Item {
                id: ruleRow
                required property int index
                required property string modelData
                readonly property var row: section.rows[index] || ({})
                objectName: "routing-user-rule-" + modelData
                implicitHeight: ruleColumn.implicitHeight + 20
                Column {
                    id: ruleColumn
                    x: 16
                    y: 10
                    width: parent.width - 32
                    spacing: 6
                    Item {
                        width: parent.width
                        height: Math.max(hostText.implicitHeight, remove.height)
                        Text {
                            id: hostText
                            anchors.left: parent.left
                            anchors.right: remove.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: ruleRow.modelData
                            color: Theme.tokens.primaryText
                            font: Theme.body(14.5, 700)
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        RoutingRemoveButton {
                            id: remove
                            objectName: "routing-user-rule-delete-" + ruleRow.modelData
                            anchors.right: parent.right
                            anchors.rightMargin: -6
                            anchors.verticalCenter: parent.verticalCenter
                            onRemoved: section.screenModel.tapRemoveUserRule(ruleRow.modelData)
                        }
                    }
                    DirectionSelector {
                        keyPrefix: "routing-user-rule-direction-" + ruleRow.modelData + "-"
                        current: ruleRow.row.direction || ""
                        onChosen: (direction) => section.screenModel.tapUserRuleDirection(ruleRow.modelData, direction)
                    }
                    Text {
                        objectName: "routing-user-rule-note-" + ruleRow.modelData
                        visible: text !== ""
                        width: parent.width
                        text: ruleRow.row.note || ""
                        color: ruleRow.row.tone === "warning" ? Theme.tokens.warning : Theme.tokens.tertiaryText
                        font: Theme.body(12.5)
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }
        }
    }
    Item { width: 1; height: section.hosts.length > 0 ? 10 : 0 }
    TextInputField {
        id: input
        objectName: "routing-user-rule-input"
        width: parent.width
        icon: "globe"
        hint: Texts.siteRuleInputHint
        keyboardKind: "text"
        inputAction: "done"
        text: section.screenModel ? section.screenModel.userRuleInput : ""
        onTextChanged: if (section.screenModel && text !== section.screenModel.userRuleInput) section.screenModel.userRuleInput = text
        onSubmitted: section.screenModel.tapAddUserRule()
    }
    Text {
        objectName: "routing-user-rule-error"
        visible: text !== ""
        width: parent.width
        topPadding: 6
        text: section.info.error || ""
        color: Theme.tokens.danger
        font: Theme.body(13)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    Flow {
        width: parent.width
        topPadding: 8
        spacing: 8
        DirectionSelector {
            id: newDirection
            keyPrefix: "routing-user-rule-new-"
            current: section.screenModel ? section.screenModel.newRuleDirection : ""
            onChosen: (direction) => section.screenModel.newRuleDirection = direction
        }
        Item {
            // The counter and the button keep to the end of the line, or of their own line.
            width: newDirection.width + addLine.width + 8 <= section.width ? section.width - newDirection.width - 8
                                                                              : section.width
            height: addLine.height
            Row {
                id: addLine
                anchors.right: parent.right
                spacing: 10
                Text {
                    objectName: "routing-user-rule-counter"
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.info.counter || ""
                    color: Theme.tokens.tertiaryText
                    font: Theme.body(13)
                }
                CompactButton {
                    objectName: "routing-user-rule-add"
                    anchors.verticalCenter: parent.verticalCenter
                    label: Texts.addButton
                    action: function() { section.screenModel.tapAddUserRule() }
                }
            }
        }
    }
    RoutingCaption {
        objectName: "routing-user-rules-hint"
        text: section.info.hint || ""
    }
}
