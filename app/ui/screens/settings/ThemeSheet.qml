import QtQuick
import Vornak.Ui
import Vornak.Screens

// The theme sheet of the more tab: system, light and dark, the theme saved when it opened ticked
// (it holds the focus as the sheet opens). A pick closes the sheet, then stores and applies the
// theme, also the one already saved.
Column {
    id: root
    objectName: "more-theme-sheet"
    property MoreScreenModel model: null
    // Read once: the tick stays where it was when the sheet opened.
    readonly property var rows: model ? model.themeRows() : []

    spacing: 14

    function pick(code) {
        const pageModel = root.model
        Overlays.close(root)
        if (pageModel) pageModel.applyTheme(code)
    }

    Component.onCompleted: {
        for (const row of [systemRow, lightRow, darkRow])
            if (row.checked) row.focusTarget.forceActiveFocus(Qt.OtherFocusReason)
    }

    BackHeader {
        width: parent.width
        title: Texts.themeSetting
        action: function() { Overlays.close(root) }
    }
    SectionCard {
        width: parent.width
        ThemeSheetRow {
            id: systemRow
            row: root.rows[0] || ({})
            onPicked: (code) => root.pick(code)
        }
        ThemeSheetRow {
            id: lightRow
            row: root.rows[1] || ({})
            onPicked: (code) => root.pick(code)
        }
        ThemeSheetRow {
            id: darkRow
            row: root.rows[2] || ({})
            onPicked: (code) => root.pick(code)
        }
    }
}
