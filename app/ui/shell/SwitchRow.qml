import QtQuick
import Vornak.Ui

// A list row with the kit's switch; usable only when `action` (taking the new value) is given.
ListRowCard {
    id: root
    objectName: "vn-switch-row"
    property bool value: false
    property var changeAction: null
    readonly property bool switchable: typeof changeAction === "function"
    active: switchable
    action: switchable ? function() { root.changeAction(!root.value) } : null

    KitSwitch {
        checked: root.value
        interactive: root.switchable
        onToggled: (v) => { if (root.switchable) root.changeAction(v) }
    }
}
