import QtQuick
import Vornak.Ui
import Vornak.Screens

// The categories of the mode's list, each with where it goes; a category the downloaded list
// lacks is dimmed and says why.
Column {
    id: section
    property RoutingScreenModel screenModel: null
    // The model's "categories" map.
    property var info: ({})
    readonly property var rows: info.rows || []

    width: parent ? parent.width : implicitWidth
    SectionTitle { text: Texts.categoriesTitle }
    SectionCard {
        Repeater {
            model: section.info.names || []
            ListRowCard {
                id: categoryRow
                required property int index
                readonly property var row: section.rows[index] || ({})
                objectName: row.key || ""
                title: row.title || ""
                subtitle: row.subtitle || ""
                opacity: row.opacity === undefined ? 1 : row.opacity
                DirectionSelector {
                    visible: (categoryRow.row.direction || "") !== ""
                    width: visible ? implicitWidth : 0
                    keyPrefix: "routing-direction-" + (categoryRow.row.name || "") + "-"
                    current: categoryRow.row.direction || ""
                    onChosen: (direction) => section.screenModel.tapCategoryDirection(categoryRow.row.name, direction)
                }
            }
        }
    }
    RoutingCaption {
        visible: text !== ""
        text: section.info.partial || ""
    }
}
