import QtQuick
import Vornak.Ui

// A rounded card that stacks its rows at full width with hairline dividers between the rows that
// are shown.
Rectangle {
    id: root
    default property alias rows: column.data
    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: column.implicitHeight
    color: Theme.tokens.surface
    border.width: 1
    border.color: Theme.tokens.border
    radius: 18
    clip: true

    Column {
        id: column
        width: root.width
        spacing: 1
        onChildrenChanged: { for (let i = 0; i < children.length; ++i) children[i].width = Qt.binding(() => column.width) }
    }
    function shownBefore(row) {
        for (let i = 0; i < row; ++i)
            if (column.children[i].visible) return true
        return false
    }
    Repeater {
        model: UiRules.dividerCount(column.children.length)
        Rectangle {
            required property int index
            readonly property Item below: column.children[index + 1] || null
            visible: below !== null && below.visible && root.shownBefore(index + 1)
            x: 1
            width: root.width - 2
            height: 1
            y: column.children[index + 1] ? column.children[index + 1].y - 1 : 0
            color: Theme.tokens.border
        }
    }
}
