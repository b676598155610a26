import QtQuick
import Vornak.Ui

// The main action of a page: a 56-high accent button with an upper-cased heading label.
// Busy or without an action it ignores taps and keys but keeps its look.
PressableScale {
    id: root
    objectName: "vn-primary-button"
    property string label
    property var action: null
    property bool busy: false
    readonly property bool active: UiRules.primaryButtonEnabled(typeof action === "function", busy)

    function run() { if (active) action() }

    implicitHeight: 56
    implicitWidth: Math.max(120, text.implicitWidth + 48)
    radius: 16
    keyboardEnabled: active
    fill: Theme.tokens.accent
    onActivated: run()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.tokens.accent
        Text {
            id: text
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            visible: !root.busy
            text: UiRules.upperLabel(root.label, Theme.languageCode)
            color: "#FFFFFF"
            font: Theme.heading(14, Theme.headingLetterSpacing)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Spinner {
            anchors.centerIn: parent
            visible: root.busy
            size: 22
            color: "#FFFFFF"
        }
        MouseArea {
            anchors.fill: parent
            enabled: root.active
            cursorShape: Qt.PointingHandCursor
            onClicked: root.run()
        }
    }
}
