import QtQuick
import Vornak.Ui
import Vornak.Screens

// The routing mode: one choice row per mode on offer, then why the rules do not act, if they don't.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    // The model's "mode" map.
    property var info: ({})
    readonly property var rows: info.rows || []

    width: parent ? parent.width : implicitWidth
    spacing: 0
    SectionTitle { text: Texts.routingModeLabel }
    SectionCard {
        Repeater {
            model: section.info.names || []
            CheckRow {
                required property int index
                readonly property var row: section.rows[index] || ({})
                objectName: row.key || ""
                title: row.title || ""
                subtitle: row.subtitle || ""
                ticked: row.selected === true
                opacity: row.opacity === undefined ? 1 : row.opacity
                action: function() { section.screenModel.tapMode(row.value) }
            }
        }
    }
    Item { width: 1; height: section.info.pause || section.info.inactive ? 10 : 0 }
    RoutingBannerBox {
        objectName: "routing-pause-banner"
        visible: !!section.info.pause
        icon: "pause"
        text: section.info.pause ? section.info.pause.text : ""
        actionLabel: section.info.pause ? section.info.pause.action : ""
        actionKey: "routing-resume"
        onActed: section.screenModel.tapResume()
    }
    RoutingBannerBox {
        objectName: "routing-inactive-banner"
        visible: !!section.info.inactive
        icon: "warning"
        text: section.info.inactive ? section.info.inactive.text : ""
        actionLabel: section.info.inactive ? section.info.inactive.action : ""
        actionKey: "routing-inactive-download"
        onActed: section.screenModel.tapDownloadModePack()
    }
    RoutingCaption { text: Texts.siteListsManualDownload }
}
