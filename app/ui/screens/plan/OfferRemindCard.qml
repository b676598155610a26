import QtQuick
import Vornak.Ui

// The trial offer's timeline: today, the reminder when the service sends one, the trial's end,
// with short bars between the entries.
Rectangle {
    id: root
    objectName: "vn-offer-timeline"
    // [{"done", "head", "tail", "tone", "key"}]
    property var lines: []

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 32
    radius: 18
    color: Theme.tokens.surface
    border.width: 1
    border.color: Theme.tokens.border

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        Repeater {
            model: root.lines
            Column {
                required property var modelData
                required property int index
                width: column.width
                // The connector: a bar under the middle of the circles.
                Item {
                    visible: index > 0
                    width: parent.width
                    height: 20
                    Rectangle {
                        anchors.left: parent.left
                        anchors.leftMargin: 11
                        y: 2
                        width: 2
                        height: 16
                        color: Theme.tokens.border
                    }
                }
                OfferLine {
                    objectName: modelData.key !== "" ? modelData.key : "vn-offer-line-" + index
                    width: parent.width
                    done: modelData.done
                    head: modelData.head
                    tail: modelData.tail
                    tint: modelData.tone === "tertiary" ? Theme.tokens.tertiaryText : Theme.tokens.secondaryText
                }
            }
        }
    }
}
