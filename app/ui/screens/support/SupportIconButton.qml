import QtQuick
import QtQuick.Controls
import Vornak.Ui

// A round symbol button of the chat, with its tooltip as its name. Disabled, it neither takes the
// focus nor acts.
PressableScale {
    id: root
    property string icon
    property string tip
    property color iconColor: Theme.tokens.secondaryText
    property color fillColor: "transparent"
    property real iconSize: 20
    property var action: null

    function run() { if (enabled && typeof action === "function") action() }

    width: 40
    height: 40
    radius: width / 2
    circle: true
    fill: fillColor
    keyboardEnabled: enabled
    onActivated: run()
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: tip
    ToolTip.visible: hover.hovered && tip.length > 0
    ToolTip.text: tip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.fillColor
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.tokens.fillSubtle
        visible: hover.hovered && root.fillColor.a === 0
    }
    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.iconColor
    }
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        readonly property bool hovered: containsMouse
        onClicked: root.run()
    }
}
