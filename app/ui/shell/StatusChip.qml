import QtQuick
import Vornak.Ui

// A small pill with a tone: "neutral", "ok", "warn", "pro" or "selected".
Rectangle {
    id: root
    objectName: "vn-status-chip"
    property string text
    property string tone: "neutral"
    property string icon
    readonly property string shownIcon: icon !== "" ? icon : (tone === "pro" ? "crown" : "")
    readonly property color tint: Theme.tokens.chipText(tone)

    implicitHeight: 22
    implicitWidth: row.implicitWidth + 18
    radius: height / 2
    color: Theme.tokens.chipFill(tone)
    border.width: Theme.tokens.chipBorder(tone).a > 0 ? 1 : 0
    border.color: Theme.tokens.chipBorder(tone)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon {
            objectName: "vn-status-chip-icon"
            visible: root.shownIcon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: root.shownIcon
            size: 11
            color: root.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: root.tint
            font: Theme.body(11, 700, 0.5)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
