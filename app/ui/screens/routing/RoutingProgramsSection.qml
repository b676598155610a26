import QtQuick
import Vornak.Ui
import Vornak.Screens

// Programs whose whole traffic bypasses the tunnel, and the input that adds one.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    // The model's "programs" map.
    property var info: ({})
    readonly property var names: info.names || []

    width: parent ? parent.width : implicitWidth
    SectionTitle {
        objectName: "routing-apps"
        text: Texts.appsOutsideTunnelTitle
    }
    SectionCard {
        visible: section.names.length > 0
        Repeater {
            model: section.names
            Item {
                id: programRow
                required property string modelData
                objectName: "routing-app-" + modelData
                implicitHeight: Math.max(52, nameText.implicitHeight + 20)
                Text {
                    id: nameText
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: remove.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: programRow.modelData
                    color: Theme.tokens.primaryText
                    font: Theme.body(14.5, 700)
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                RoutingRemoveButton {
                    id: remove
                    objectName: "routing-app-delete-" + programRow.modelData
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    onRemoved: section.screenModel.tapRemoveProgram(programRow.modelData)
                }
            }
        }
    }
    Item { width: 1; height: section.names.length > 0 ? 10 : 0 }
    TextInputField {
        objectName: "routing-app-input"
        width: parent.width
        icon: "apps"
        hint: { Texts.routingTitle; return Texts.programRuleInputHint("steam.exe") }
        inputAction: "done"
        text: section.screenModel ? section.screenModel.programInput : ""
        onTextChanged: if (section.screenModel && text !== section.screenModel.programInput) section.screenModel.programInput = text
        onSubmitted: section.screenModel.tapAddProgram()
    }
    Text {
        objectName: "routing-app-error"
        visible: text !== ""
        width: parent.width
        topPadding: 6
        text: section.info.error || ""
        color: Theme.tokens.danger
        font: Theme.body(13)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    Item {
        width: parent.width
        height: appLine.height + 8
        Row {
            id: appLine
            y: 8
            anchors.right: parent.right
            spacing: 10
            Text {
                objectName: "routing-app-counter"
                anchors.verticalCenter: parent.verticalCenter
                text: section.info.counter || ""
                color: Theme.tokens.tertiaryText
                font: Theme.body(13)
            }
            CompactButton {
                objectName: "routing-app-add"
                anchors.verticalCenter: parent.verticalCenter
                label: Texts.addButton
                action: function() { section.screenModel.tapAddProgram() }
            }
        }
    }
    RoutingCaption { text: Texts.directProgramsFileNameHint }
    RoutingCaption { text: Texts.directProgramsDnsNote }
}
