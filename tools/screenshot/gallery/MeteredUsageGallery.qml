import QtQuick
import Vornak.Ui
import Vornak.Screens

// The mobile network usage card in each tone ("meteredUsage": {"quotas": [...]}), at full width and
// compact beside it.
Flow {
    id: page
    readonly property var quotas: (Services.meteredUsage || {}).quotas || []
    padding: 12
    spacing: 12
    Repeater {
        model: page.quotas
        Row {
            required property var modelData
            spacing: 12
            HomeMeteredUsageCard { width: 300; quota: modelData; tapAction: function() {} }
            HomeMeteredUsageCard { width: 230; quota: modelData; tapAction: function() {} }
        }
    }
}
