import QtQuick
import Vornak.Ui
import Vornak.Screens

// The language sheet's content: the catalogue's heading and the language list, and after it, where
// the opener asks for it (`showSystemOption`), the row that follows the device's language. A pick
// stores the choice and closes the sheet.
Column {
    id: root
    objectName: "language-sheet"
    spacing: 14
    property bool showSystemOption: false
    property var rows: LanguageSheetRules.rows(showSystemOption)
    readonly property var systemRow: LanguageSheetRules.systemRow(showSystemOption)

    Text {
        width: parent.width
        text: Texts.chooseLanguageTitle
        font: Theme.heading(20)
        color: Theme.tokens.primaryText
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }
    LanguageList {
        width: parent.width
        rows: root.rows
        onPicked: lang => {
            LanguageSheetRules.pick(lang)
            Overlays.close(root)
        }
    }
    LanguageRow {
        visible: root.showSystemOption
        width: parent.width
        row: root.systemRow
        onTapped: {
            LanguageSheetRules.pickSystem()
            Overlays.close(root)
        }
    }
}
