import QtQuick
import Vornak.Ui
import Vornak.Screens

// Somebody else's invitation code: the field (a pasted invitation gives its code), Apply, and the
// way to decline. It closes with true once a code was applied.
Column {
    id: root
    objectName: "referral-sheet"
    property ReferralSheetState sheet: ReferralSheetState {
        onCloseRequested: result => Overlays.close(root, result)
    }
    padding: 20
    topPadding: 4
    spacing: 12

    Text {
        width: root.width - 40
        text: Texts.referralWereYouInvited
        color: Theme.tokens.primaryText
        font: Theme.heading(22)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
    }
    Text {
        width: root.width - 40
        text: Texts.referralCodePrompt
        color: Theme.tokens.secondaryText
        font: Theme.body(14)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    TextInputField {
        id: field
        objectName: "referral-code-field"
        width: root.width - 40
        hint: Texts.invitationCodeLabel
        icon: "gift"
        enabled: !root.sheet.busy
        text: root.sheet.text
        // The state caps typing and reads a longer paste whole for its code.
        onTextChanged: if (text !== root.sheet.text) root.sheet.text = text
        onSubmitted: root.sheet.apply()
        Component.onCompleted: input.forceActiveFocus()
    }
    Text {
        objectName: "referral-error"
        width: root.width - 40
        visible: root.sheet.error !== ""
        text: root.sheet.error
        color: Theme.tokens.danger
        font: Theme.body(13)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }
    PrimaryButton {
        objectName: "referral-apply"
        width: root.width - 40
        label: Texts.applyAction
        busy: root.sheet.busy
        action: function() { root.sheet.apply() }
    }
    TextActionButton {
        objectName: "referral-decline"
        width: root.width - 40
        label: Texts.notNow
        action: root.sheet.busy ? null : function() { Overlays.close(root, false) }
    }
}
