import QtQuick
import Vornak.Ui

// A list row with the kit's switch; usable only when `changeAction` (taking the new value) is
// given. The row is the one keyboard stop and the one checkable control assistive technology
// meets: Enter or Space flips it, and it reports its title and whether it is on.
ListRowCard {
    id: root
    objectName: "vn-switch-row"
    property bool value: false
    property var changeAction: null
    readonly property bool switchable: typeof changeAction === "function"
    active: switchable
    checkable: true
    checked: value
    action: switchable ? function() { root.changeAction(!root.value) } : null

    KitSwitch {
        checked: root.value
        interactive: root.switchable
        keyboardEnabled: false
        Accessible.ignored: true
        onToggled: (v) => { if (root.switchable) root.changeAction(v) }
    }
}
