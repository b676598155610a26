import QtQuick
import Vornak.Ui
import Vornak.Screens

// The page that covers the whole window while the update gate is blocked: why, which version is
// waiting, the install with its progress, the browser way and the last install's error. Nothing
// leaves it; Escape stays here. The page only binds; the model holds state and actions.
Rectangle {
    id: root
    objectName: "vn-update-gate"
    property MandatoryUpdateModel model: MandatoryUpdateModel {}

    color: Theme.palette.background
    Behavior on color {
        enabled: Theme.animationsEnabled
        ColorAnimation { duration: 200 }
    }
    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true

    // The gate takes every key that would lead elsewhere.
    focus: true
    Keys.onEscapePressed: (event) => { event.accepted = true }
    Keys.onBackPressed: (event) => { event.accepted = true }
    Component.onCompleted: installButton.forceActiveFocus(Qt.OtherFocusReason)

    Flickable {
        id: scroller
        objectName: "vn-update-gate-scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(420, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.contentHeight - implicitHeight) / 2)
            spacing: 14

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "download"
                size: 64
                color: Theme.tokens.accent
            }
            Text {
                objectName: "vn-update-gate-title"
                width: parent.width
                text: Texts.updateTheApp
                color: Theme.tokens.primaryText
                font: Theme.heading(22)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "vn-update-gate-text"
                width: parent.width
                text: Texts.updateRequiredNotice
                color: Theme.tokens.secondaryText
                font: Theme.body(15)
                lineHeight: 1.3
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "vn-update-gate-version"
                visible: root.model.updateKnown
                width: parent.width
                text: root.model.versionLine
                color: Theme.tokens.tertiaryText
                font: Theme.body(13)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 4 }
            PressableScale {
                id: installButton
                objectName: "vn-update-gate-install"
                width: parent.width
                height: Math.max(50, installLabel.implicitHeight + 20)
                radius: 14
                fill: Theme.tokens.accent
                keyboardEnabled: !root.model.installing
                onActivated: if (!root.model.installing) root.model.install()
                Accessible.role: Accessible.Button
                Accessible.name: root.model.buttonLabel

                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: Theme.tokens.accent
                    opacity: root.model.installing ? 0.75 : 1
                }
                Row {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 32)
                    spacing: 10
                    Spinner {
                        objectName: "vn-update-gate-spinner"
                        visible: root.model.installing
                        anchors.verticalCenter: parent.verticalCenter
                        size: 18
                        color: "#FFFFFF"
                    }
                    Text {
                        id: installLabel
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, installButton.width - 32 - (root.model.installing ? 28 : 0))
                        text: root.model.buttonLabel
                        color: "#FFFFFF"
                        font: Theme.body(16, 700)
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !root.model.installing
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.model.install()
                }
            }
            TextActionButton {
                objectName: "vn-update-gate-browser"
                width: parent.width
                label: Texts.updateDownloadInBrowser
                enabled: !root.model.installing
                opacity: enabled ? 1 : 0.45
                action: root.model.installing ? null : function() { root.model.openProductSite() }
            }
            Text {
                objectName: "vn-update-gate-error"
                visible: root.model.error !== ""
                width: parent.width
                text: root.model.error
                color: Theme.tokens.warning
                font: Theme.body(14)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }
}
