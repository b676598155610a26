import QtQuick
import Vornak.Ui
import Vornak.Screens

// The settings transfer: copy the routing line to the clipboard, or read one from it.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    readonly property bool busy: screenModel !== null && screenModel.busy

    width: parent ? parent.width : implicitWidth
    SectionTitle { text: Texts.routeTransferTitle }
    SectionCard {
        SettingsRow {
            objectName: "routing-export"
            title: Texts.routeExportAction
            icon: "share"
            action: section.busy ? null : function() { section.screenModel.tapExport() }
        }
        SettingsRow {
            objectName: "routing-import"
            title: Texts.routeImportTitle
            icon: "paste"
            action: section.busy ? null : function() { section.screenModel.tapImport() }
        }
    }
    RoutingCaption { text: Texts.routeTransferHint }
}
