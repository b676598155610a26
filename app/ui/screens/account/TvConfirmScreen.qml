import QtQuick
import Vornak.Ui
import Vornak.Screens

// The approval of a sign-in on a TV: the code is looked up on opening; the buttons under the body
// follow the phase. Escape and the close button leave.
Rectangle {
    id: root
    objectName: "tv-confirm-screen"
    color: Theme.palette.background
    property string code
    property TvConfirmModel tv: TvConfirmModel {
        code: root.code
        page: root
    }
    readonly property string phase: tv.phase
    readonly property bool showsCard: phase === "ready" || phase === "approving" || phase === "denying"
    Component.onCompleted: tv.start()

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: root.tv.close()
    }

    Item {
        id: column
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 460)

        PressableScale {
            id: closeButton
            objectName: "tv-confirm-close"
            x: 8
            y: 8
            width: 44
            height: 44
            radius: 22
            circle: true
            onActivated: root.tv.close()
            Accessible.role: Accessible.Button
            Accessible.name: Texts.closeButton
            Icon {
                anchors.centerIn: parent
                name: "close"
                size: 22
                color: Theme.tokens.primaryText
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.tv.close()
            }
        }

        Flickable {
            id: scroller
            anchors.top: closeButton.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            contentHeight: Math.max(height, content.implicitHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Item {
                id: content
                width: scroller.width
                height: scroller.contentHeight
                implicitHeight: bodyHolder.implicitHeight + buttons.implicitHeight + 72

                Item {
                    id: bodyHolder
                    x: 20
                    y: 8
                    width: parent.width - 40
                    implicitHeight: root.phase === "loading" ? loadingBlock.implicitHeight
                                  : root.showsCard ? card.implicitHeight : message.implicitHeight
                    EmptyState {
                        id: loadingBlock
                        objectName: "tv-confirm-loading"
                        visible: root.phase === "loading"
                        width: parent.width
                        text: Texts.tvCheckingCode
                    }
                    TvConfirmCard {
                        id: card
                        objectName: "tv-confirm-card"
                        visible: root.showsCard
                        width: parent.width
                        deviceTitle: root.tv.deviceTitle
                        requestLine: root.tv.requestLine
                        codeText: root.tv.codeText
                    }
                    CenteredMessage {
                        id: message
                        objectName: "tv-confirm-message"
                        visible: root.phase !== "loading" && !root.showsCard
                        width: parent.width
                        icon: ({ approved: "check-circle", denied: "block", expired: "timer-off",
                                 deviceLimit: "devices", tooMany: "hourglass", failed: "wifi-off",
                                 signedOut: "lock-clock" })[root.phase] || "info"
                        color: root.phase === "approved" ? Theme.tokens.success
                               : (root.phase === "deviceLimit" || root.phase === "tooMany") ? Theme.tokens.warning
                               : Theme.tokens.secondaryText
                        text: root.phase === "approved" ? Texts.tvSignInApproved
                              : root.phase === "denied" ? Texts.tvSignInDeclined
                              : root.phase === "expired" ? Texts.tvCodeExpired
                              : root.phase === "signedOut" ? Texts.tvApproveSessionExpired
                              : root.tv.message
                    }
                }

                Column {
                    id: buttons
                    x: 20
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 24
                    width: parent.width - 40
                    spacing: 10

                    PrimaryButton {
                        objectName: "tv-confirm-approve"
                        visible: root.showsCard
                        width: parent.width
                        label: Texts.tvApproveAction
                        busy: root.phase === "approving"
                        action: root.phase === "ready" ? function() { root.tv.approve() } : null
                    }
                    SecondaryButton {
                        objectName: "tv-confirm-deny"
                        visible: root.showsCard
                        width: parent.width
                        label: Texts.tvNotMeAction
                        busy: root.phase === "denying"
                        action: root.phase === "ready" ? function() { root.tv.deny() } : null
                    }
                    PrimaryButton {
                        objectName: "tv-confirm-devices"
                        visible: root.phase === "deviceLimit"
                        width: parent.width
                        label: Texts.devicesTitle
                        action: function() { root.tv.openDevices() }
                    }
                    PrimaryButton {
                        objectName: "tv-confirm-retry"
                        visible: root.phase === "failed"
                        width: parent.width
                        label: Texts.retryButton
                        action: function() { root.tv.retry() }
                    }
                    TextActionButton {
                        objectName: "tv-confirm-close-text"
                        visible: root.phase === "deviceLimit" || root.phase === "failed"
                        width: parent.width
                        label: Texts.closeButton
                        action: function() { root.tv.close() }
                    }
                    SecondaryButton {
                        objectName: "tv-confirm-done"
                        visible: ["approved", "denied", "expired", "tooMany", "signedOut"].indexOf(root.phase) >= 0
                        width: parent.width
                        label: Texts.closeButton
                        action: function() { root.tv.close() }
                    }
                }
            }
        }
    }
}
