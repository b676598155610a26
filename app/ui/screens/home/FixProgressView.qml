import QtQuick
import Vornak.Ui

// The repair while it runs: the title, its three steps and the cancel button.
FocusScope {
    id: root
    property var steps: []
    property var cancelAction: null

    Text {
        id: title
        objectName: "repair-progress-title"
        width: parent.width
        text: Texts.repairFixingConnection
        font: Theme.heading(22)
        lineHeight: 1.2
        maximumLineCount: 2
        elide: Text.ElideRight
        wrapMode: Text.Wrap
        color: Theme.tokens.primaryText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Flickable {
        anchors.top: title.bottom
        anchors.topMargin: 18
        anchors.bottom: cancel.top
        anchors.bottomMargin: 14
        width: parent.width
        clip: true
        contentHeight: stepColumn.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: stepColumn
            width: parent.width
            spacing: 30
            Repeater {
                model: root.steps
                ServerCheckStep {
                    required property var modelData
                    required property int index
                    objectName: "repair-step-" + (index + 1)
                    width: stepColumn.width
                    stepState: modelData.state
                    text: modelData.text
                    line: modelData.line
                    counted: modelData.counted
                    total: modelData.total
                }
            }
        }
    }
    SecondaryButton {
        id: cancel
        objectName: "repair-cancel"
        anchors.bottom: parent.bottom
        width: parent.width
        tone: "field"
        focus: true
        label: Texts.cancelVerb
        action: root.cancelAction
    }
}
