import QtQuick
import QtQuick.Controls
import Vornak.Ui

// The small cross that removes one entry of a list.
PressableScale {
    id: root
    signal removed()
    implicitWidth: 32
    implicitHeight: 32
    radius: 16
    gap: 1
    onActivated: root.removed()
    Accessible.role: Accessible.Button
    Accessible.name: Texts.deleteAction
    Icon {
        anchors.centerIn: parent
        name: "close"
        size: 16
        color: hover.hovered ? Theme.tokens.secondaryText : Theme.tokens.tertiaryText
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: Texts.deleteAction
    TapHandler { onTapped: root.removed() }
}
