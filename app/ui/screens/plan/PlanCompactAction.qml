import QtQuick
import Vornak.Ui
import Vornak.Screens

// The metered status card's small action: its label centred in a raised rounded box.
PressableScale {
    id: root
    objectName: "vn-plan-manage"
    property string label
    property var action: null

    function run() { if (typeof action === "function") action() }

    implicitWidth: text.implicitWidth + 28
    implicitHeight: Math.max(44, text.implicitHeight + 20)
    radius: 16
    fill: Theme.tokens.surfaceRaised
    onActivated: run()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.tokens.surfaceRaised
        border.width: 1
        border.color: Theme.tokens.border
    }
    Text {
        id: text
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        text: root.label
        color: Theme.tokens.primaryText
        font: Theme.body(15, 600)
        lineHeight: 1.2
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.run()
    }
}
