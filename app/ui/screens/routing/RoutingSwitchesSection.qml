import QtQuick
import Vornak.Ui
import Vornak.Screens

// QUIC blocking, then ad blocking, which needs its list.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    property var quic: ({})
    property var ads: ({})

    width: parent ? parent.width : implicitWidth
    Item { width: 1; height: 16 }
    SectionCard {
        RoutingSwitchRow {
            objectName: "routing-block-quic"
            title: section.quic.title || ""
            subtitle: section.quic.subtitle || ""
            value: section.quic.on === true
            switchKey: "routing-block-quic-switch"
            onChangeRequested: (on) => section.screenModel.tapBlockQuic(on)
        }
    }
    SectionTitle { text: Texts.adsCategory }
    SectionCard {
        RoutingSwitchRow {
            objectName: "routing-adblock"
            title: section.ads.title || ""
            subtitle: section.ads.subtitle || ""
            value: section.ads.on === true
            switchEnabled: section.ads.enabled === true
            switchOpacity: section.ads.switchOpacity === undefined ? 1 : section.ads.switchOpacity
            switchKey: "routing-adblock-switch"
            onChangeRequested: (on) => section.screenModel.tapAdBlock(on)
        }
    }
}
