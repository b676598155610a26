import QtQuick
import Vornak.Ui
import Vornak.Screens

// The used-up card with and without its top-up button, the mode's place card wide and compact,
// and the info pill ("meteredPanels": {"quota", "quotaNoEnd", "placeName"}).
Column {
    id: page
    readonly property var cfg: Services.meteredPanels || ({})
    padding: 16
    spacing: 14
    HomeMeteredOutCard {
        width: page.width - 32
        quota: page.cfg.quota || ({})
        topUpLabel: NoticeRules.texts.topUp
        topUpAction: function() {}
    }
    HomeMeteredOutCard { width: page.width - 32; quota: page.cfg.quotaNoEnd || ({}) }
    HomeMeteredPlaceCard { width: page.width - 32; placeName: page.cfg.placeName || ""; tapAction: function() {} }
    HomeMeteredPlaceCard { width: 180; placeName: page.cfg.placeName || ""; tapAction: function() {} }
    HomeMeteredPlaceCard { width: page.width - 32; tapAction: function() {} }
    NetCheckPill { anchors.horizontalCenter: parent.horizontalCenter; tapAction: function() {} }
}
