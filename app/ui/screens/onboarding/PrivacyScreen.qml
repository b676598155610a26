import QtQuick
import QtQuick.Controls
import Vornak.Ui
import Vornak.Screens

// The privacy policy. Pushed over another page it has a back button; as the only page it has the
// accept button instead.
Item {
    id: root
    objectName: "privacy-screen"
    property bool pushed: false
    property PrivacyPageText policy: PrivacyPageText {
        styles: ({
            bodyFamily: Theme.body(13).family,
            headingFamily: Theme.heading(13).family,
            primary: Theme.tokens.primaryText,
            secondary: Theme.tokens.secondaryText,
            tertiary: Theme.tokens.tertiaryText,
            accent: Theme.tokens.accentText
        })
    }
    Component.onCompleted: policy.load()

    Rectangle {
        anchors.fill: parent
        color: Theme.tokens.background
    }
    Row {
        id: header
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 12
        PageBackButton {
            objectName: "privacy-back"
            visible: root.pushed
            anchors.verticalCenter: parent.verticalCenter
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/vornak/assets/vornak-icon.png"
            width: 40
            height: 40
            sourceSize: Qt.size(80, 80)
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: "VORNAK"
                font: Theme.heading(18, 2)
                color: Theme.tokens.primaryText
            }
            Text {
                text: Texts.privacyPolicyLink
                font: Theme.body(12.5)
                color: Theme.tokens.tertiaryText
                maximumLineCount: 2
                wrapMode: Text.Wrap
            }
        }
    }
    // The keyboard's way through the policy: one stop for the text (arrows, Page Up and Down,
    // Space, Home and End scroll it), then one stop per link inside it. Before the card in the Tab
    // order, drawn over it; it takes no pointer input.
    PressableScale {
        id: policyView
        objectName: "privacy-text-view"
        z: 1
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: card.radius
        fill: card.color
        Accessible.role: Accessible.Document
        Accessible.name: Texts.privacyPolicyLink
        Keys.onPressed: event => {
            const page = Math.max(40, scroller.height - 40)
            const shift = event.key === Qt.Key_Down ? 40
                        : event.key === Qt.Key_Up ? -40
                        : event.key === Qt.Key_PageDown ? page
                        : event.key === Qt.Key_PageUp ? -page
                        : event.key === Qt.Key_Space ? (event.modifiers & Qt.ShiftModifier ? -page : page)
                        : event.key === Qt.Key_End ? scroller.contentHeight
                        : event.key === Qt.Key_Home ? -scroller.contentHeight
                        : 0
            if (shift === 0) return
            const last = Math.max(0, scroller.contentHeight - scroller.height)
            scroller.contentY = Math.max(0, Math.min(last, scroller.contentY + shift))
            event.accepted = true
        }
    }
    Rectangle {
        id: card
        anchors.top: header.bottom
        anchors.topMargin: 14
        anchors.bottom: accept.visible ? accept.top : parent.bottom
        anchors.bottomMargin: 14
        x: 16
        width: parent.width - 32
        radius: 16
        color: Theme.tokens.surface
        border.color: Theme.tokens.border
        Flickable {
            id: scroller
            objectName: "privacy-scroller"
            // The text keeps 18 from the card's edge; the clip only 6, so a link's ring shows whole.
            anchors.fill: parent
            anchors.margins: 6
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            TextEdit {
                id: body
                objectName: "privacy-text"
                width: scroller.width
                padding: 12
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                text: root.policy.html
                onLinkActivated: link => root.policy.openLink(link)
                activeFocusOnTab: false
            }
            TextLinks {
                id: links
                document: body.textDocument
            }
            Repeater {
                model: links.links
                PressableScale {
                    required property var modelData
                    // Over the link's first line (the policy's links are a few words).
                    readonly property rect first: (body.width, body.contentHeight, body.positionToRectangle(modelData.start))
                    readonly property rect last: (body.width, body.contentHeight, body.positionToRectangle(modelData.end))
                    objectName: "privacy-link"
                    x: first.x
                    y: first.y
                    width: (last.y === first.y ? last.x : body.width - body.rightPadding) - first.x
                    height: first.height
                    radius: 4
                    onActivated: root.policy.openLink(modelData.href)
                    Accessible.role: Accessible.Link
                    Accessible.name: modelData.text
                }
            }
        }
    }
    PrimaryButton {
        id: accept
        objectName: "privacy-accept"
        visible: !root.pushed
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.bottomSafeGap(0) - 14
        x: 16
        width: parent.width - 32
        height: 56
        label: Texts.acceptAndContinue
        action: () => root.policy.accept()
    }
}
