import QtQuick
import Vornak.Ui
import Vornak.Screens

// The home page three times side by side, off, connecting (with the stage list) and on, at the
// fixture's height and a third of its width each, with a line across all three at the first
// knob's top: the knob must sit on the line in every state.
Item {
    id: gallery
    readonly property var places: ({ "1": { "name": "Germany", "code": "DE", "city": "Frankfurt" } })
    readonly property var states: [
        { view: { selectedEntryId: 1, entryPlaces: places }, app: { vpnActionState: "idle" } },
        { view: { selectedEntryId: 1, entryPlaces: places, pendingCommand: "start", commandInFlight: true },
          app: { vpnActionState: "connecting", vpnBusy: true, targetConfigId: 1 } },
        { view: { selectedEntryId: 1, runningEntryId: 1, tunnelCheck: "verified", entryPlaces: places },
          app: { vpnActionState: "connected", runningConfigId: 1 } }
    ]

    Row {
        Repeater {
            id: pages
            model: gallery.states
            HomeScreen {
                required property var modelData
                width: gallery.width / 3
                height: gallery.height
                viewState: modelData.view
                appState: modelData.app
                plan: HomeRules.planStatus({ "status": "active", "plan": { "code": "pro", "title": "PRO" } })
                openCountries: 2
                protectedMs: 5400000
            }
        }
    }
    Rectangle {
        readonly property Item first: pages.count > 0 ? pages.itemAt(0) : null
        y: first ? first.knobTop : 0
        width: gallery.width
        height: 1
        color: Theme.tokens.danger
    }
}
