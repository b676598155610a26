import QtQuick
import Vornak.Ui

// The scripts the interface must render and the kit's text styles, with texts from the
// fixture's "texts" service.
Flickable {
    id: page
    readonly property var t: Services.texts || ({})
    readonly property var largeStyles: ["heading1Large", "heading1", "heading2", "heading3", "heading4"]
    readonly property var smallStyles: ["lead", "large", "paragraph", "blockquote", "table", "list", "small", "muted"]
    contentHeight: column.implicitHeight + 40
    clip: true

    component StyleLine: Row {
        id: line
        required property string modelData
        property real lineWidth: column.width
        width: lineWidth
        spacing: 8
        Text {
            width: 84
            anchors.baseline: sample.baseline
            text: line.modelData
            color: Theme.tokens.tertiaryText
            font: Theme.mono()
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            id: sample
            width: line.lineWidth - 92
            text: page.t.sample || ""
            color: Theme.palette.foreground
            font: Theme.kit(line.modelData)
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignLeft
        }
    }

    Column {
        id: column
        x: 20
        y: 8
        width: page.width - 40
        spacing: 0

        Text {
            width: parent.width
            text: page.t.title || ""
            color: Theme.tokens.primaryText
            font: Theme.heading(24)
            horizontalAlignment: Text.AlignLeft
        }
        Repeater {
            model: page.t.scripts || []
            Column {
                required property var modelData
                width: column.width
                topPadding: 4
                Text {
                    width: parent.width
                    text: parent.modelData.heading
                    color: Theme.tokens.primaryText
                    font: Theme.heading(17)
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    width: parent.width
                    text: parent.modelData.body
                    color: Theme.tokens.secondaryText
                    font: Theme.body(15)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }
        SectionTitle { text: page.t.kitCaption || "" }
        Repeater {
            model: page.largeStyles
            StyleLine {}
        }
        Grid {
            columns: 2
            columnSpacing: 12
            Repeater {
                model: page.smallStyles
                StyleLine { lineWidth: (column.width - 12) / 2 }
            }
        }
    }
}
