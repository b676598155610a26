import QtQuick
import Vornak.Ui

// The frame's outermost layer: the pages inside, and above them the one toast, which slides in
// from the edge it sits at and leaves to the right when right-aligned, else back over its edge.
ToastHost {
    id: host
    default property alias content: pages.data

    Item {
        id: pages
        anchors.fill: parent
    }

    // The snack bar: the theme's inverted colours, floating at the bottom.
    Rectangle {
        objectName: "vn-snackbar"
        z: 999
        visible: host.snackbarShowing
        x: 15
        y: host.height - height - 10
        width: host.width - 30
        height: snackText.implicitHeight + 28
        radius: 8
        clip: true
        color: Theme.palette.foreground
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.snackbarText !== "" ? host.snackbarText : Texts.snackbarAlertName
        LayoutMirroring.enabled: Theme.rtl
        LayoutMirroring.childrenInherit: true
        Text {
            id: snackText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignLeft
            text: host.snackbarText
            wrapMode: Text.Wrap
            color: Theme.palette.background
            font: Theme.kit("muted")
        }
    }

    Item {
        id: toast
        objectName: "vn-toast"
        z: 1000
        visible: host.showing || exit.running
        width: Math.max(host.minWidth, Math.min(host.maxWidth, card.naturalWidth))
        height: card.implicitHeight
        readonly property real restX: host.alignRight ? host.width - width - host.offsetX : (host.width - width) / 2
        readonly property real restY: host.alignTop ? host.offsetY : host.height - height - host.offsetY
        property real slideX: 0
        property real slideY: 0
        x: restX + slideX
        y: restY + slideY
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.message !== "" ? host.message : Texts.toastAlertName
        // Its place stays (bottom right is bottom right), its contents follow the language.
        LayoutMirroring.enabled: Theme.rtl
        LayoutMirroring.childrenInherit: true

        NumberAnimation {
            id: enter
            target: toast
            property: "slideY"
            duration: 220
            easing.type: Easing.OutCubic
            to: 0
        }
        NumberAnimation {
            id: exit
            target: toast
            property: host.alignRight ? "slideX" : "slideY"
            duration: 180
            easing.type: Easing.InCubic
        }

        function offEdge() { return host.alignTop ? -(toast.restY + toast.height) : host.height - toast.restY }

        Connections {
            target: host
            function onSerialChanged() {
                exit.stop()
                enter.stop()
                toast.slideX = 0
                if (!Theme.animationsEnabled) {
                    toast.slideY = 0
                    return
                }
                toast.slideY = toast.offEdge()
                enter.from = toast.slideY
                enter.start()
            }
            function onShowingChanged() {
                if (host.showing) return
                enter.stop()
                if (!Theme.animationsEnabled) return
                exit.from = 0
                exit.to = host.alignRight ? host.width - toast.restX : toast.offEdge()
                exit.start()
            }
        }

        Rectangle {
            id: card
            // The width the texts would take on one line, before the host's limits.
            readonly property real naturalWidth: 16 + 18 + 10 + message.implicitWidth
                                                 + (host.hasAction ? 16 + action.implicitWidth : 0) + 36 + 2
            width: toast.width
            implicitHeight: Math.max(message.implicitHeight, host.hasAction ? 44 : 18) + 28 + 2
            radius: 12
            color: Theme.palette.popover
            border.width: 1
            border.color: Theme.palette.border

            Icon {
                id: icon
                objectName: "vn-toast-icon"
                anchors.left: parent.left
                anchors.leftMargin: 1 + 16
                y: 1 + 14
                name: "info"
                size: 18
                color: Theme.palette.accentForeground
            }
            Text {
                id: message
                objectName: "vn-toast-message"
                horizontalAlignment: Text.AlignLeft
                anchors.left: icon.right
                anchors.leftMargin: 10
                y: 1 + 14 + (host.hasAction ? Math.max(0, (44 - implicitHeight) / 2) : 0)
                width: card.width - (1 + 16 + 18 + 10) - (host.hasAction ? 16 + action.width : 0) - 36 - 1
                text: host.message
                wrapMode: Text.Wrap
                color: Theme.palette.popoverForeground
                font: Theme.kit("muted", 500)
                lineHeight: Theme.kitLineHeight("muted")
            }
            PressableScale {
                id: action
                objectName: "vn-toast-action"
                visible: host.hasAction
                keyboardEnabled: host.hasAction && host.showing
                anchors.right: parent.right
                anchors.rightMargin: 1 + 36
                y: 1 + 14
                implicitWidth: actionLabel.implicitWidth + 24
                width: implicitWidth
                height: 44
                radius: 10
                onActivated: host.triggerAction()
                Accessible.role: Accessible.Button
                Accessible.name: host.actionLabel
                // Without an action there is no button to offer.
                Accessible.ignored: !host.hasAction
                Text {
                    id: actionLabel
                    anchors.centerIn: parent
                    text: host.actionLabel
                    color: Theme.tokens.accentText
                    font: Theme.body(15, 600)
                    maximumLineCount: 1
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: host.triggerAction()
                }
            }
            PressableScale {
                objectName: "vn-toast-close"
                keyboardEnabled: host.showing
                anchors.right: parent.right
                anchors.rightMargin: 1 + 8
                y: 1 + 8
                width: 24
                height: 24
                radius: 6
                onActivated: host.hide()
                Accessible.role: Accessible.Button
                Accessible.name: Texts.closeButton
                Icon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 14
                    color: Theme.tokens.secondaryText
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: host.hide()
                }
            }
        }
    }
}
