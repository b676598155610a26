import QtQuick
import Vornak.Ui
import Vornak.Screens

// The encrypted resolver for sites that bypass the tunnel, from those the mode's side accepts.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    // The model's "dns" map.
    property var info: ({})
    readonly property var rows: info.rows || []

    width: parent ? parent.width : implicitWidth
    SectionTitle {
        objectName: "routing-dns-title"
        text: Texts.directDnsTitle
    }
    SectionCard {
        Repeater {
            model: section.info.names || []
            CheckRow {
                required property int index
                readonly property var row: section.rows[index] || ({})
                objectName: row.key || ""
                title: row.title || ""
                ticked: row.selected === true
                action: function() { section.screenModel.tapDirectDns(row.value) }
            }
        }
    }
    RoutingCaption { text: Texts.directDnsEncryptedHint }
}
