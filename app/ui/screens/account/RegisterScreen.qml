import QtQuick
import Vornak.Ui
import Vornak.Screens

// The page of "/register" (in-app sign-up builds only): the e-mail step, then the code and a new
// password.
Rectangle {
    id: page
    objectName: "RegisterScreen"
    property QtObject controller: RegisterController {}
    // Back to the page that opened this one.
    property var back: null
    property alias emailField: emailInput
    property alias codeField: codeInput
    property alias passwordField: passwordInput

    color: Theme.tokens.surface

    function goBack() {
        if (typeof back === "function") back()
        else page.controller.close()
    }

    property bool codeStep: controller.codeStep
    onCodeStepChanged: if (codeStep) codeInput.input.forceActiveFocus(Qt.OtherFocusReason)

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            y: 24
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(430, scroller.width - 40)
            spacing: 12

            PageBackButton {
                objectName: "register-back"
                action: page.goBack
            }
            Text {
                width: parent.width
                text: Texts.signUpTitle
                color: Theme.tokens.primaryText
                font: Theme.heading(26, Theme.headingLetterSpacing)
                Accessible.role: Accessible.Heading
            }
            Text {
                width: parent.width
                text: page.codeStep ? Texts.registerEnterCodeAndPassword : Texts.registerEnterEmailHint
                color: Theme.tokens.secondaryText
                font: Theme.body(14)
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 4 }
            TextInputField {
                id: emailInput
                objectName: "register-email"
                visible: !page.codeStep
                width: parent.width
                hint: Texts.emailLabel
                icon: "mail"
                keyboardKind: "email"
                inputAction: "done"
                autofillHints: ["email"]
                onSubmitted: value => page.controller.request(value)
            }
            Item {
                visible: page.codeStep
                width: parent.width
                height: Math.max(info.implicitHeight, changeEmail.implicitHeight)
                Text {
                    id: info
                    objectName: "register-info"
                    anchors.left: parent.left
                    anchors.right: changeEmail.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.controller.infoLine
                    color: Theme.tokens.secondaryText
                    font: Theme.body(13)
                    elide: Text.ElideMiddle
                }
                AccountLink {
                    id: changeEmail
                    objectName: "register-change-email"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: Texts.changeEmail
                    fontSize: 13
                    action: () => page.controller.changeEmail()
                }
            }
            TextInputField {
                id: codeInput
                objectName: "register-code"
                visible: page.codeStep
                width: parent.width
                hint: Texts.emailCodeLabel
                icon: "lock"
                keyboardKind: "number"
                inputAction: "next"
                autofillHints: ["oneTimeCode"]
            }
            TextInputField {
                id: passwordInput
                objectName: "register-password"
                visible: page.codeStep
                width: parent.width
                hint: Texts.passwordLabel
                icon: "lock"
                obscure: page.controller.obscurePassword
                inputAction: "done"
                autofillHints: ["newPassword"]
                onSubmitted: value => page.controller.submit(codeInput.text, value)
                PasswordEye {
                    obscured: page.controller.obscurePassword
                    onToggled: page.controller.togglePassword()
                }
            }
            FormErrorBox {
                width: parent.width
                message: page.controller.errorMessage
            }
            PrimaryButton {
                objectName: "register-submit"
                width: parent.width
                label: page.codeStep ? Texts.createAccountButton : Texts.getCodeButton
                busy: page.controller.busy
                action: () => page.codeStep ? page.controller.submit(codeInput.text, passwordInput.text)
                                            : page.controller.request(emailInput.text)
            }
            ConnectAttemptLine { width: parent.width }
            Item {
                visible: page.codeStep
                width: parent.width
                height: 28
                AccountLink {
                    objectName: "register-resend"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.controller.resendSeconds < 1
                    label: Texts.resendCode
                    fontSize: 13
                    action: () => page.controller.resend()
                }
                Text {
                    objectName: "register-resend-wait"
                    anchors.centerIn: parent
                    visible: page.controller.resendSeconds >= 1
                    text: Texts.resendInSeconds(page.controller.resendSeconds)
                    color: Theme.tokens.tertiaryText
                    font: Theme.body(13)
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.alreadyHaveAccountPrompt
                    color: Theme.tokens.secondaryText
                    font: Theme.body(13)
                }
                AccountLink {
                    objectName: "register-sign-in"
                    anchors.verticalCenter: parent.verticalCenter
                    label: Texts.signInAction
                    fontSize: 13
                    action: page.goBack
                }
            }
            SupportLinkCard {
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }
    }
}
