import QtQuick
import Vornak.Ui

// One step of the repair: its indicator (done, running or pending), its text and the line or
// counter under it.
Row {
    id: root
    property string stepState: "pending"
    property string text
    property string line
    property int counted: 0
    property int total: 0
    spacing: 12

    Item {
        width: 24
        height: 24
        Accessible.ignored: true
        Rectangle {
            visible: root.stepState === "done"
            anchors.fill: parent
            radius: 12
            color: Theme.tokens.successSoft
            Icon { anchors.centerIn: parent; name: "check"; size: 16; color: Theme.tokens.success }
        }
        Rectangle {
            visible: root.stepState === "running"
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.color: Theme.tokens.borderStrong
            border.width: 2
        }
        Spinner {
            visible: root.stepState === "running"
            anchors.centerIn: parent
            size: 24
            color: Theme.tokens.accentText
        }
        Rectangle {
            visible: root.stepState === "pending"
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.color: Theme.tokens.borderStrong
            border.width: 2
        }
    }
    Column {
        width: root.width - 36
        spacing: 10
        Text {
            objectName: "repair-step-text"
            width: parent.width
            text: root.text
            font: Theme.body(15)
            lineHeight: 1.3
            wrapMode: Text.Wrap
            color: root.stepState === "done" ? Theme.tokens.secondaryText
                 : root.stepState === "running" ? Theme.tokens.primaryText : Theme.tokens.tertiaryText
        }
        Text {
            objectName: "repair-step-line"
            visible: root.line !== ""
            width: parent.width
            text: root.line
            font: Theme.body(13)
            lineHeight: 1.3
            color: Theme.tokens.secondaryText
            wrapMode: Text.Wrap
        }
        Column {
            objectName: "repair-step-counter"
            visible: root.total > 0
            width: parent.width
            spacing: 10
            ProgressBar {
                width: parent.width
                value: root.total > 0 ? root.counted / root.total : 0
                Accessible.name: counterLine.text
            }
            Text {
                id: counterLine
                objectName: "repair-step-counter-line"
                width: parent.width
                text: Texts.countryCheckProgress(root.counted, root.total)
                font: Theme.body(13)
                lineHeight: 1.3
                color: Theme.tokens.secondaryText
                Accessible.ignored: true
            }
        }
    }
}
