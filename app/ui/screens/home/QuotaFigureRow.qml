import QtQuick
import Vornak.Ui

// A label at the start and a figure at the end of one line; the figure wraps under the label when
// both do not fit.
Item {
    id: root
    property string label
    property string value
    property font textFont: Theme.body(15, 600)
    property color color: Theme.tokens.primaryText
    readonly property bool fits: labelText.implicitWidth + 12 + valueText.implicitWidth <= width

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: fits ? Math.max(labelText.implicitHeight, valueText.implicitHeight)
                         : labelText.implicitHeight + valueText.implicitHeight
    Text {
        id: labelText
        anchors.left: parent.left
        anchors.bottom: root.fits ? parent.bottom : undefined
        width: Math.min(implicitWidth, root.width)
        text: root.label
        color: root.color
        font: root.textFont
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        id: valueText
        anchors.right: root.fits ? parent.right : undefined
        anchors.left: root.fits ? undefined : parent.left
        anchors.bottom: parent.bottom
        width: Math.min(implicitWidth, root.width)
        text: root.value
        color: root.color
        font: root.textFont
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
}
