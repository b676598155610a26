import QtQuick
import Vornak.Ui
import Vornak.Screens

// The split-tunnel page: the mode choice, the include warning, the reconnect line while a tunnel
// runs, and the installed programs with their ticks. The page only binds; the model holds the
// order, the filter, the saves and the reconnect.
TitledPage {
    id: root
    objectName: "split-tunnel-screen"
    title: Texts.appsAndVpnTitle
    property SplitTunnelScreenModel model: SplitTunnelScreenModel {}
    readonly property string mode: model.mode

    Component.onCompleted: model.open()
    Component.onDestruction: model.close()

    Spinner {
        objectName: "split-tunnel-loading"
        visible: root.model.loading
        anchors.centerIn: parent
    }

    SettingsBody {
        objectName: "split-tunnel-body"
        visible: !root.model.loading
        SettingsGroup {
            objectName: "split-tunnel-modes"
            CheckRow {
                objectName: "split-tunnel-mode-off"
                title: Texts.appsModeAll
                subtitle: Texts.appsAllThroughVpnSummary
                ticked: root.mode === "off"
                action: function() { root.model.chooseMode("off") }
            }
            CheckRow {
                objectName: "split-tunnel-mode-exclude"
                title: Texts.appsModeBypassSelected
                subtitle: Texts.appsBypassCheckedSummary
                ticked: root.mode === "exclude"
                action: function() { root.model.chooseMode("exclude") }
            }
            CheckRow {
                objectName: "split-tunnel-mode-include"
                title: Texts.appsModeOnlySelected
                subtitle: Texts.appsOnlyCheckedSummary
                ticked: root.mode === "include"
                action: function() { root.model.chooseMode("include") }
            }
        }
        Item {
            objectName: "split-tunnel-warning"
            visible: root.mode === "include"
            height: visible ? warningText.implicitHeight + 8 : 0
            Icon {
                id: warningIcon
                x: Theme.rtl ? parent.width - 20 - width : 20
                y: 2
                name: "warning"
                size: 18
                color: Theme.tokens.warning
            }
            Text {
                id: warningText
                x: Theme.rtl ? 20 : 46
                width: parent.width - 66
                text: Texts.appsOnlyCheckedWarning
                color: Theme.tokens.warning
                font: Theme.body(13)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
        Item {
            objectName: "split-tunnel-reconnect"
            visible: root.model.reconnectShown
            height: visible ? Math.max(reconnectText.implicitHeight, reconnectButton.height) + 12 : 0
            LayoutMirroring.enabled: Theme.rtl
            LayoutMirroring.childrenInherit: true
            Text {
                id: reconnectText
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: reconnectButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.changesApplyAfterReconnect
                color: Theme.tokens.secondaryText
                font: Theme.body(13)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Row {
                id: reconnectButton
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Spinner {
                    visible: root.model.reconnecting
                    anchors.verticalCenter: parent.verticalCenter
                    size: 16
                }
                TextActionButton {
                    objectName: "split-tunnel-reconnect-button"
                    label: Texts.reconnectAction
                    tint: Theme.tokens.accent
                    enabled: !root.model.reconnecting
                    action: root.model.reconnecting ? null : function() { root.model.tapReconnect() }
                }
            }
        }
        Text {
            objectName: "split-tunnel-load-failed"
            visible: root.mode !== "off" && root.model.loadFailed
            leftPadding: 20
            rightPadding: 20
            topPadding: 8
            text: Texts.appListLoadFailed
            color: Theme.tokens.secondaryText
            font: Theme.body(14)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        Item {
            visible: root.mode !== "off" && !root.model.loadFailed
            height: visible ? search.height + 16 : 0
            TextInputField {
                id: search
                objectName: "split-tunnel-search"
                x: 16
                y: 8
                width: parent.width - 32
                hint: Texts.appSearchHint
                icon: "search"
                onTextChanged: root.model.query = text
            }
        }
        Text {
            objectName: "split-tunnel-empty"
            visible: root.mode !== "off" && !root.model.loadFailed && root.model.shownApps.length === 0
            leftPadding: 20
            rightPadding: 20
            topPadding: 8
            text: Texts.appListEmpty
            color: Theme.tokens.secondaryText
            font: Theme.body(14)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
        }
        SettingsGroup {
            objectName: "split-tunnel-apps"
            visible: root.mode !== "off" && !root.model.loadFailed && root.model.shownApps.length > 0
            Column {
                Repeater {
                    model: root.model.shownApps
                    SettingsRow {
                        required property var modelData
                        width: parent.width
                        title: modelData.name
                        subtitle: modelData.id
                        action: function() { root.model.toggleApp(modelData.id) }
                        ToggleSwitch {
                            value: modelData.ticked
                            keyboardEnabled: false
                            onToggled: (v) => root.model.toggleApp(modelData.id)
                        }
                    }
                }
            }
        }
    }
}
