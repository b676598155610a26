import QtQuick
import Vornak.Ui
import Vornak.Screens

// The country list's mobile network section off, on and with the quota used up
// ("meteredSection": {"quota", "spent"}).
Column {
    id: page
    readonly property var cfg: Services.meteredSection || ({})
    padding: 20
    spacing: 22
    MeteredSection {
        width: page.width - 40
        quota: page.cfg.quota || ({})
        showMeteredTab: true
        anyLimitEntry: true
        enterAction: function() {}
        infoAction: function() {}
    }
    MeteredSection {
        width: page.width - 40
        quota: page.cfg.quota || ({})
        showMeteredTab: true
        anyLimitEntry: true
        modeOn: true
        pickedAction: function() {}
    }
    MeteredSection {
        width: page.width - 40
        quota: page.cfg.spent || ({})
        showMeteredTab: true
        anyLimitEntry: true
        topUpAction: function() {}
        infoAction: function() {}
    }
}
