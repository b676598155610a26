import QtQuick
import Vornak.Ui

// A one-line text question in a scale dialog. The confirming button and Enter in the field close it
// with the trimmed text; the cancelling button closes it with no answer, as Escape and a tap beside
// it do. The field holds the focus when it opens, with its text selected for retyping.
Rectangle {
    id: card
    objectName: "vn-text-question"
    property string title
    property string value
    property string confirmLabel: Texts.saveAction
    property string cancelLabel: Texts.appCancel
    readonly property real available: parent && parent.parent ? parent.parent.width : 440

    function confirm() { Overlays.close(card, field.text.trim()) }
    function cancel() { Overlays.close(card) }

    width: Math.min(400, available - 40)
    height: column.implicitHeight + 48
    radius: 20
    color: Theme.tokens.surface
    border.width: 1
    border.color: Theme.palette.border
    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    Column {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 16
        Text {
            objectName: "vn-text-question-title"
            width: parent.width
            text: card.title
            color: Theme.tokens.primaryText
            font: Theme.heading(20)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
        }
        TextInputField {
            id: field
            objectName: "vn-text-question-field"
            width: parent.width
            text: card.value
            inputAction: "done"
            onSubmitted: card.confirm()
            // The editor, not its frame, holds the dialog's focus, so typing goes straight in.
            Component.onCompleted: {
                field.input.focus = true
                field.input.selectAll()
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 4
            TextActionButton {
                objectName: "vn-text-question-cancel"
                label: card.cancelLabel
                tint: Theme.tokens.tertiaryText
                action: function() { card.cancel() }
            }
            TextActionButton {
                objectName: "vn-text-question-confirm"
                label: card.confirmLabel
                tint: Theme.tokens.accent
                action: function() { card.confirm() }
            }
        }
    }
}
