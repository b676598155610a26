import QtQuick
import QtQuick.Controls
import Vornak.Ui
import Vornak.Screens

// The access banner over the whole home page while the VPN may not be used: the server's title,
// text and call to action, and a close button.
Rectangle {
    id: root
    objectName: "home-access-banner"
    // {"title", "text", "cta": {"text", "action", "url"}}
    property var banner: ({})
    property var ctaAction: null
    property var closeAction: null
    readonly property var view: NoticeRules.accessBanner(banner)

    color: Theme.alpha(Theme.tokens.background, 0.86)
    // Taps on the layer stay on the layer.
    MouseArea { anchors.fill: parent }

    Rectangle {
        id: card
        objectName: "home-access-banner-card"
        anchors.centerIn: parent
        width: Math.min(420, root.width - 48)
        height: column.implicitHeight + 36
        radius: 16
        color: Theme.tokens.surface
        border.width: 1
        border.color: Theme.tokens.border
        Column {
            id: column
            x: 20
            y: 16
            width: card.width - 40
            Item {
                width: parent.width
                height: Math.max(title.implicitHeight, 36)
                Text {
                    id: title
                    objectName: "home-access-banner-title"
                    anchors.left: parent.left
                    anchors.right: close.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.view.title
                    color: Theme.tokens.primaryText
                    font: Theme.heading(17, 0.5)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PressableScale {
                    id: close
                    objectName: "home-access-banner-close"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    circle: true
                    onActivated: if (typeof root.closeAction === "function") root.closeAction()
                    Accessible.role: Accessible.Button
                    Accessible.name: root.view.closeLabel
                    ToolTip.visible: closeArea.containsMouse
                    ToolTip.text: root.view.closeLabel
                    Icon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 20
                        color: Theme.tokens.secondaryText
                    }
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (typeof root.closeAction === "function") root.closeAction()
                    }
                }
            }
            Item { width: 1; height: 8; visible: body.visible }
            Text {
                id: body
                objectName: "home-access-banner-text"
                visible: root.view.text !== ""
                width: parent.width
                text: root.view.text
                color: Theme.tokens.secondaryText
                font: Theme.body(14)
                lineHeight: 1.45
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 18; visible: button.visible }
            PrimaryButton {
                id: button
                objectName: "home-access-banner-cta"
                visible: root.view.buttonText !== ""
                width: parent.width
                height: 56
                label: root.view.buttonText
                action: function() { if (typeof root.ctaAction === "function") root.ctaAction(root.banner.cta || {}) }
            }
        }
    }
}
