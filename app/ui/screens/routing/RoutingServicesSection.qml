import QtQuick
import Vornak.Ui
import Vornak.Screens

// The services that go through the tunnel in the services-only mode.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    // The model's "services" map.
    property var info: ({})
    readonly property var rows: info.rows || []

    width: parent ? parent.width : implicitWidth
    SectionTitle { text: Texts.servicesTitle }
    SectionCard {
        Repeater {
            model: section.info.names || []
            RoutingSwitchRow {
                required property int index
                readonly property var row: section.rows[index] || ({})
                objectName: row.key || ""
                title: row.title || ""
                subtitle: row.subtitle || ""
                value: row.on === true
                onChangeRequested: (on) => section.screenModel.tapService(row.name, on)
            }
        }
    }
    RoutingCaption {
        objectName: "routing-services-none-hint"
        visible: section.info.noneHint === true
        text: Texts.routingNothingSelectedAllDirect
    }
}
