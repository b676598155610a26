import QtQuick
import Vornak.Ui

// A settings row ending in a switch. The row is the one keyboard stop and a tap on it flips the
// switch; a switch that cannot be used is dimmed and lets the tap through to the row.
SettingsRow {
    id: row
    property bool value: false
    property bool switchEnabled: true
    property real switchOpacity: 1
    property string switchKey
    signal changeRequested(bool value)

    action: function() { row.changeRequested(!row.value) }
    ToggleSwitch {
        objectName: row.switchKey
        anchors.verticalCenter: parent.verticalCenter
        value: row.value
        enabled: row.switchEnabled
        opacity: row.switchOpacity
        keyboardEnabled: false
        onToggled: (v) => row.changeRequested(v)
    }
}
