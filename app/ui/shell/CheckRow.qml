import QtQuick
import Vornak.Ui

// A list row, always enabled, ending in a check circle: one checkable control that reports
// whether it is ticked, activated by Enter or Space.
ListRowCard {
    id: root
    objectName: "vn-check-row"
    property bool ticked: false
    active: true
    checkable: true
    checked: ticked
    CheckCircle { ticked: root.ticked }
}
