import QtQuick
import Vornak.Ui

// The scrolling body of a settings page: full width, or at most 720 wide and centred from 840 on.
Flickable {
    id: root
    default property alias children: column.data
    readonly property real contentColumnWidth: UiRules.settingsBodyWidth(width)
    anchors.fill: parent
    contentWidth: width
    contentHeight: column.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: (root.width - width) / 2
        width: root.contentColumnWidth
        onChildrenChanged: { for (let i = 0; i < children.length; ++i) children[i].width = Qt.binding(() => column.width) }
    }
}
