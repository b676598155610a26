import QtQuick
import Vornak.Ui
import Vornak.Screens

// The home update card offered, downloading (the fixture's "notices.updateProgress") and with the
// soft gate's days ("updateCards": {"daysLeft"}).
Column {
    id: page
    readonly property var cfg: Services.updateCards || ({})
    topPadding: 20
    spacing: 16
    UpdateBanner { x: 20; width: page.width - 40; version: "2.4.0" }
    UpdateBanner {
        id: downloading
        x: 20
        width: page.width - 40
        version: "2.4.0"
        gateLevel: "soft"
        gateDaysLeft: page.cfg.daysLeft || 0
        Component.onCompleted: install()
    }
    UpdateBanner { x: 20; width: page.width - 40; version: "2.4.0"; gateLevel: "soft"; gateDaysLeft: page.cfg.daysLeft || 0 }
}
