import QtQuick
import Vornak.Ui
import Vornak.Screens

// The product in one page and the consent to the privacy terms: either button accepts and leads on.
Item {
    id: root
    objectName: "welcome-screen"
    property WelcomeScreenState page: WelcomeScreenState {}
    readonly property bool wide: page.isWide(width)
    readonly property int deviceLimit: Services.appConfig ? (Services.appConfig.deviceLimit || 0) : 0

    Rectangle {
        anchors.fill: parent
        color: Theme.tokens.background
    }
    SignInHeroPanel {
        id: hero
        width: root.wide ? root.page.heroWidth(root.width) : root.width
        height: root.height
        wide: root.wide
    }
    Rectangle {
        id: side
        visible: root.wide
        anchors.right: parent.right
        width: 430
        height: parent.height
        color: Theme.tokens.background
        Rectangle {
            anchors.left: parent.left
            width: 1
            height: parent.height
            color: Theme.tokens.border
        }
    }
    Item {
        id: content
        x: root.wide ? side.x + 40 : 20
        width: root.wide ? 430 - 80 : root.width - 40
        height: root.height

        Row {
            id: header
            width: parent.width
            height: 44
            spacing: 10
            Image {
                objectName: "welcome-logo"
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/vornak/assets/vornak-icon.png"
                width: 32
                height: 32
                sourceSize: Qt.size(64, 64)
            }
            Text {
                objectName: "welcome-wordmark"
                anchors.verticalCenter: parent.verticalCenter
                width: header.width - 42 - chip.width - 10
                text: "VORNAK"
                font: Theme.wordmark(15, 3)
                color: Theme.tokens.primaryText
                elide: Text.ElideRight
                // Set explicitly so a mirrored layout keeps the name beside the logo; a Latin
                // word would otherwise align by its own direction, next to the language chip.
                horizontalAlignment: Text.AlignLeft
            }
            LanguageChip {
                id: chip
                objectName: "welcome-language-chip"
                anchors.verticalCenter: parent.verticalCenter
                onActivated: root.openLanguageSheet()
            }
        }

        Flickable {
            id: scroller
            anchors.top: header.bottom
            anchors.bottom: buttons.top
            width: parent.width
            contentHeight: Math.max(height, body.implicitHeight + 16)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: body
                width: scroller.width
                y: scroller.contentHeight - implicitHeight - 16
                spacing: 14
                Text {
                    width: parent.width
                    text: Texts.welcomeHeadline
                    font: Theme.heading(32)
                    lineHeight: 1.1
                    color: Theme.tokens.primaryText
                    wrapMode: Text.Wrap
                    style: !root.wide ? Text.Raised : Text.Normal
                    styleColor: Theme.tokens.titleShadowColor
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                WelcomeFeatureLine { width: parent.width; icon: "bolt"; text: Texts.welcomeConnectsInSeconds; shadow: !root.wide }
                WelcomeFeatureLine { width: parent.width; icon: "shield-check"; text: Texts.welcomeSafeWifi; shadow: !root.wide }
                WelcomeFeatureLine {
                    objectName: "welcome-devices"
                    visible: root.deviceLimit >= 1
                    width: parent.width
                    icon: "phone"
                    text: root.deviceLimit >= 1 ? Texts.welcomeDevicesPerAccount(root.deviceLimit) : ""
                    shadow: !root.wide
                }
                PressableScale {
                    objectName: "welcome-privacy-link"
                    width: parent.width
                    height: Math.max(44, privacyText.implicitHeight + 8)
                    radius: 10
                    onActivated: root.page.openPrivacy()
                    Accessible.role: Accessible.Link
                    Accessible.name: Texts.privacyNoHistory + " " + Texts.privacyWhatWeCollectLink
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Icon { name: "info"; size: 20; color: Theme.tokens.tertiaryText; anchors.verticalCenter: parent.verticalCenter }
                        Column {
                            id: privacyText
                            Text { text: Texts.privacyNoHistory; font: Theme.body(13); color: Theme.tokens.tertiaryText }
                            Text { text: Texts.privacyWhatWeCollectLink; font: Theme.body(13, 600); color: Theme.tokens.secondaryText }
                        }
                    }
                    TapHandler { onTapped: root.page.openPrivacy() }
                }
            }
        }

        Column {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            width: parent.width
            spacing: 6
            PrimaryButton {
                objectName: "welcome-start"
                width: parent.width
                height: 56
                label: Texts.welcomeGetStarted
                busy: root.page.busy === "start"
                action: root.page.busy === "" ? () => root.page.finishStep("start") : null
            }
            TextActionButton {
                objectName: "welcome-account"
                width: parent.width
                label: Texts.welcomeHaveAccount
                action: root.page.busy === "" ? () => root.page.finishStep("account") : null
            }
        }
    }

    Component {
        id: languageSheet
        LanguageSheet {}
    }
    function openLanguageSheet() {
        Overlays.showAppSheet(root, languageSheet)
    }
}
