import QtQuick
import Vornak.Ui
import Vornak.Screens

// Prepares the user for the system's one-time VPN permission prompt. The system back is refused:
// the only way on is the button.
Item {
    id: root
    objectName: "priming-screen"
    property PrimingScreenState page: PrimingScreenState {}
    readonly property bool phone: page.phoneWording(width, height)
    readonly property bool centred: page.centredBlock(width)

    Keys.onBackPressed: event => event.accepted = true
    Keys.onEscapePressed: event => event.accepted = true

    Rectangle {
        anchors.fill: parent
        color: Theme.tokens.background
    }
    Flickable {
        id: scroller
        width: root.centred ? Math.min(430, root.width - 40) : root.width - 40
        x: (root.width - width) / 2
        y: root.centred ? Math.max(20, (root.height - content.implicitHeight - 88) / 2) : 56
        height: root.centred ? Math.min(content.implicitHeight, root.height - 128) : root.height - 56 - 96
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: content
            width: scroller.width
            spacing: 16
            Text {
                objectName: "priming-title"
                width: parent.width
                text: root.phone ? Texts.primingPhoneWillAsk : Texts.primingSystemWillAsk
                font: Theme.heading(28)
                lineHeight: 1.15
                color: Theme.tokens.primaryText
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: Texts.primingStandardStep(Texts.primingDialogAllow)
                font: Theme.body(15)
                lineHeight: 1.4
                color: Theme.tokens.secondaryText
                wrapMode: Text.Wrap
            }
            Text {
                text: Texts.primingWindowPreview.toUpperCase()
                font: Theme.heading(11, 2)
                color: Theme.tokens.tertiaryText
            }
            PermissionDialogPreview {
                width: parent.width
                allowLabel: Texts.primingDialogAllow
                denyLabel: Texts.primingDialogDontAllow
            }
            WelcomeFeatureLine { width: parent.width; icon: "lock"; text: Texts.privacyCantSeePasswords; iconColor: Theme.tokens.success }
            WelcomeFeatureLine { width: parent.width; icon: "eye-off"; text: Texts.noBrowsingHistory; iconColor: Theme.tokens.success }
        }
    }
    PrimaryButton {
        objectName: "priming-done"
        width: scroller.width
        x: scroller.x
        y: root.centred ? scroller.y + scroller.height + 32 : root.height - 56 - Theme.bottomSafeGap(0) + 14
        height: 56
        label: Texts.gotIt
        busy: root.page.busy
        action: () => root.page.done()
    }
}
