import QtQuick
import Vornak.Ui

// The new name of a device: the field starts with the current name; the button or Enter closes the
// sheet with the text, Escape or a tap beside it with nothing.
Column {
    id: root
    objectName: "device-rename-sheet"
    property string name
    padding: 20
    topPadding: 4
    spacing: 14

    function submit() { Overlays.close(root, field.text) }

    Text {
        width: root.width - 40
        text: Texts.deviceNameLabel
        color: Theme.tokens.secondaryText
        font: Theme.body(14, 600)
        horizontalAlignment: Text.AlignLeft
    }
    TextInputField {
        id: field
        objectName: "device-rename-field"
        width: root.width - 40
        text: root.name
        hint: Texts.deviceNameLabel
        icon: "edit"
        onSubmitted: root.submit()
        Component.onCompleted: {
            input.maximumLength = 60
            input.forceActiveFocus()
            input.selectAll()
        }
    }
    PrimaryButton {
        objectName: "device-rename-save"
        width: root.width - 40
        label: Texts.renameButton
        action: function() { root.submit() }
    }
}
