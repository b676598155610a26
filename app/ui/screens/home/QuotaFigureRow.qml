import QtQuick
import Vornak.Ui

// A label at the start and a figure at the end of one line, on one bottom edge; the figure wraps
// under the label, at the start, when both do not fit.
Item {
    id: root
    property string label
    property string value
    property font textFont: Theme.body(15, 600)
    property color color: Theme.tokens.primaryText
    readonly property bool fits: labelText.implicitWidth + 12 + valueText.implicitWidth <= width
    readonly property bool rtl: LayoutMirroring.enabled

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: fits ? Math.max(labelText.height, valueText.height) : labelText.height + valueText.height
    Text {
        id: labelText
        width: Math.min(implicitWidth, root.width)
        x: root.rtl ? root.width - width : 0
        y: root.fits ? root.height - height : 0
        text: root.label
        color: root.color
        font: root.textFont
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        id: valueText
        width: Math.min(implicitWidth, root.width)
        x: root.fits === root.rtl ? 0 : root.width - width
        y: root.height - height
        text: root.value
        color: root.color
        font: root.textFont
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
}
