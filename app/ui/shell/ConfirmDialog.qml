import QtQuick
import Vornak.Ui

// A yes-or-no question in a scale dialog. It closes with true for the confirming button and false
// for the other; the route gives none for Escape or a tap beside it, which callers read as no.
// The confirming button holds the focus when the dialog opens, so Enter confirms, Tab reaches the
// other button and Escape declines; with `focusCancel` the other button holds it, so Enter keeps
// things as they are. With `textButtons` it sits on the surface colour and ends with two text
// buttons, the cancelling one muted and the confirming one in the error colour.
Rectangle {
    id: card
    objectName: "vn-confirm-dialog"
    property string title
    property string body
    property string confirmLabel
    property string cancelLabel: Texts.appCancel
    property bool textButtons: false
    property bool focusCancel: false
    readonly property real available: parent && parent.parent ? parent.parent.width : 440

    function answer(yes) { Overlays.close(card, yes) }

    width: Math.min(400, available - 40)
    height: column.implicitHeight + 48
    radius: 20
    color: textButtons ? Theme.tokens.surface : Theme.palette.popover
    border.width: 1
    border.color: Theme.palette.border
    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Dialog
    Accessible.name: title.length > 0 ? title : body

    Column {
        id: column
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 12
        Text {
            objectName: "vn-confirm-title"
            visible: card.title.length > 0
            width: parent.width
            text: card.title
            color: Theme.tokens.primaryText
            font: Theme.heading(20)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "vn-confirm-body"
            width: parent.width
            text: card.body
            color: card.title.length > 0 ? Theme.tokens.secondaryText : Theme.tokens.primaryText
            font: Theme.body(15)
            lineHeight: 1.4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Item { width: 1; height: 4 }
        PrimaryButton {
            objectName: "vn-confirm-yes"
            visible: !card.textButtons
            focus: !card.textButtons && !card.focusCancel
            width: parent.width
            label: card.confirmLabel
            action: function() { card.answer(true) }
        }
        SecondaryButton {
            objectName: "vn-confirm-no"
            visible: !card.textButtons
            focus: !card.textButtons && card.focusCancel
            width: parent.width
            label: card.cancelLabel
            action: function() { card.answer(false) }
        }
        Row {
            visible: card.textButtons
            anchors.right: parent.right
            spacing: 4
            TextActionButton {
                objectName: "vn-confirm-text-no"
                focus: card.textButtons && card.focusCancel
                label: card.cancelLabel
                tint: Theme.tokens.tertiaryText
                action: function() { card.answer(false) }
            }
            TextActionButton {
                objectName: "vn-confirm-text-yes"
                focus: card.textButtons && !card.focusCancel
                label: card.confirmLabel
                destructive: true
                action: function() { card.answer(true) }
            }
        }
    }
}
