import QtQuick
import Vornak.Ui

// A list row, always enabled, ending in a check circle.
ListRowCard {
    id: root
    objectName: "vn-check-row"
    property bool ticked: false
    active: true
    CheckCircle { ticked: root.ticked }
}
