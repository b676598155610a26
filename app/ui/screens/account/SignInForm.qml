import QtQuick
import Vornak.Ui
import Vornak.Screens

// The sign-in form card: fields, the one message, the main button and the links under it.
Column {
    id: root
    objectName: "signin-form"
    property QtObject controller
    property alias email: emailField
    property alias password: passwordField
    property alias submitButton: submit

    function send() { controller.submit(emailField.text, passwordField.text) }

    spacing: 12

    Text {
        width: parent.width
        text: Texts.signInTitle
        color: Theme.tokens.primaryText
        font: Theme.heading(26, Theme.headingLetterSpacing)
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        text: Texts.signInSubtitle
        color: Theme.tokens.secondaryText
        font: Theme.body(14)
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 4 }
    TextInputField {
        id: emailField
        objectName: "signin-email"
        width: parent.width
        hint: Texts.emailLabel
        icon: "mail"
        keyboardKind: "email"
        inputAction: "next"
        autofillHints: ["email"]
    }
    TextInputField {
        id: passwordField
        objectName: "signin-password"
        width: parent.width
        hint: Texts.passwordLabel
        icon: "lock"
        obscure: root.controller.obscurePassword
        inputAction: "done"
        autofillHints: ["password"]
        onSubmitted: root.send()
        PasswordEye {
            obscured: root.controller.obscurePassword
            onToggled: root.controller.togglePassword()
        }
    }
    FormErrorBox {
        width: parent.width
        message: root.controller.errorMessage
    }
    PrimaryButton {
        id: submit
        objectName: "signin-submit"
        width: parent.width
        label: Texts.signInButton
        busy: root.controller.busy
        action: root.send
    }
    ConnectAttemptLine { width: parent.width }
    Item {
        width: parent.width
        height: Math.max(forgot.implicitHeight, signUpRow.implicitHeight)
        AccountLink {
            id: forgot
            objectName: "signin-forgot"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            label: Texts.forgotPassword
            fontSize: 13
            action: () => root.controller.openAccountPage()
        }
        Row {
            id: signUpRow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.noAccountPrompt
                color: Theme.tokens.secondaryText
                font: Theme.body(13)
            }
            AccountLink {
                objectName: "signin-signup"
                anchors.verticalCenter: parent.verticalCenter
                label: Texts.signUpLink
                fontSize: 13
                action: () => root.controller.signUp()
            }
        }
    }
    SupportLinkCard {
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
