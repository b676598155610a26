import QtQuick
import Vornak.Ui
import Vornak.Screens

// The plan tab's quota slot with its top-up plate, and the short quota card with its extra line
// ("quotaParts": {"quota", "offer"}).
Column {
    id: page
    readonly property var cfg: Services.quotaParts || ({})
    padding: 16
    spacing: 16
    PlanMeteredSlot {
        width: page.width - 32
        gap: 0
        quota: page.cfg.quota || ({})
        showMeteredTab: true
        topUpAvailable: true
        offer: page.cfg.offer || null
        infoAction: function() {}
        topUpAction: function() {}
    }
    MeteredQuotaCard { width: page.width - 32; quota: page.cfg.quota || ({}); extraLine: true }
}
