import QtQuick
import Vornak.Ui

// A caption and a card of rows, with start-indented dividers between rows, inset 16 at the sides
// and 11 above and below.
Column {
    id: root
    property string caption
    default property alias rows: rowColumn.data
    readonly property real cardWidth: width - leftPadding - rightPadding
    width: parent ? parent.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 11
    bottomPadding: 11
    spacing: 8

    Text {
        visible: root.caption !== ""
        leftPadding: 4
        width: root.cardWidth
        text: UiRules.upperLabel(root.caption, Theme.languageCode)
        color: Theme.tokens.tertiaryText
        font: Theme.heading(11, 2)
        horizontalAlignment: Text.AlignLeft
    }
    Rectangle {
        objectName: "vn-settings-card"
        width: root.cardWidth
        height: rowColumn.implicitHeight
        color: Theme.tokens.surface
        border.width: 1
        border.color: Theme.tokens.border
        radius: 16
        Column {
            id: rowColumn
            width: parent.width
            onChildrenChanged: { for (let i = 0; i < children.length; ++i) children[i].width = Qt.binding(() => rowColumn.width) }
        }
        Repeater {
            model: UiRules.dividerCount(rowColumn.children.length)
            Rectangle {
                objectName: "vn-settings-divider"
                required property int index
                x: Theme.rtl ? 0 : 16
                width: parent.width - 16
                height: 1
                y: rowColumn.children[index + 1] ? rowColumn.children[index + 1].y : 0
                color: Theme.palette.border
            }
        }
    }
}
