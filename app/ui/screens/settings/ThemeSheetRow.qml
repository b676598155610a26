import QtQuick
import Vornak.Ui

// One theme of the theme sheet: its name and, on the saved one, a tick in the accent colour.
NavigationRow {
    id: root
    property var row: ({})
    signal picked(string code)

    objectName: "more-theme-" + (row.code || "")
    title: row.title || ""
    checkable: true
    checked: row.ticked === true
    action: function() { root.picked(root.row.code) }

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.checked
        name: "check"
        size: 20
        color: Theme.tokens.accent
    }
}
