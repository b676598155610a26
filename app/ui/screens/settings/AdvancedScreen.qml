import QtQuick
import Vornak.Ui
import Vornak.Screens

// The advanced settings page: desktop start-up, DNS, network, routing and support sections, in two
// columns once the content is 880 wide. The page only binds; the model holds state and actions.
PageFrame {
    id: root
    objectName: "advanced-screen"
    title: Texts.advancedSettingsTitle
    maxWidth: 1120
    property AdvancedScreenModel model: AdvancedScreenModel { dialogContext: root }
    readonly property real frameWidth: contentArea.width
    readonly property bool wide: model.twoColumns(frameWidth)
    readonly property real sideMargin: wide ? 24 : 20

    Component.onCompleted: model.open()
    Component.onDestruction: model.close()

    Spinner {
        objectName: "advanced-loading"
        visible: root.model.loading
        anchors.centerIn: parent
    }

    Flickable {
        id: scroller
        objectName: "advanced-scroll"
        visible: !root.model.loading
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: content
            x: root.sideMargin
            width: scroller.width - 2 * root.sideMargin
            height: root.wide ? Math.max(leftColumn.height, rightColumn.height) : rightColumn.y + rightColumn.height
            LayoutMirroring.enabled: Theme.rtl
            LayoutMirroring.childrenInherit: true

            Column {
                id: leftColumn
                objectName: "advanced-left-column"
                anchors.left: parent.left
                width: root.wide ? (content.width - 24) / 2 : content.width
                Item { width: 1; height: 12 }
                SectionCard {
                    SettingsRow {
                        objectName: "advanced-desktop-startup"
                        icon: "power"
                        title: Texts.desktopStartupTitle
                        subtitle: Texts.launchAtLoginHiddenSetting
                        chevron: true
                        action: function() { root.model.openDesktopSettings() }
                    }
                }
                SectionTitle { text: "DNS" }
                SectionCard {
                    SettingsRow {
                        objectName: "advanced-fake-dns"
                        title: Texts.fakeDnsSettingTitle
                        subtitle: Texts.fakeDnsSettingHint
                        action: function() { root.model.setFakeDns(!root.model.fakeDnsEnabled) }
                        ToggleSwitch {
                            value: root.model.fakeDnsEnabled
                            keyboardEnabled: false
                            onToggled: (v) => root.model.setFakeDns(v)
                        }
                    }
                    SettingsRow {
                        objectName: "advanced-dns-ipv4"
                        title: "DNS IPv4"
                        subtitle: root.model.dnsIPv4 !== "" ? root.model.dnsIPv4 : Texts.notSetLower
                        chevron: true
                        action: function() { root.model.editDns(false) }
                    }
                    SettingsRow {
                        objectName: "advanced-dns-ipv6"
                        title: "DNS IPv6"
                        subtitle: root.model.dnsIPv6 !== "" ? root.model.dnsIPv6 : Texts.notSetLower
                        chevron: true
                        action: function() { root.model.editDns(true) }
                    }
                }
            }
            Column {
                id: rightColumn
                objectName: "advanced-right-column"
                anchors.right: parent.right
                y: root.wide ? 0 : leftColumn.height
                width: leftColumn.width
                SectionTitle { text: Texts.networkLabel }
                SectionCard {
                    SettingsRow {
                        objectName: "advanced-ipv6"
                        title: "IPv6"
                        subtitle: Texts.ipv6SettingHint
                        action: function() { root.model.setIPv6(!root.model.enableIPv6) }
                        ToggleSwitch {
                            value: root.model.enableIPv6
                            keyboardEnabled: false
                            onToggled: (v) => root.model.setIPv6(v)
                        }
                    }
                    SettingsRow {
                        objectName: "advanced-metrics"
                        title: Texts.metricsSetting
                        subtitle: Texts.speedCountersSetting
                        action: function() { root.model.setMetrics(!root.model.metricsEnabled) }
                        ToggleSwitch {
                            value: root.model.metricsEnabled
                            keyboardEnabled: false
                            onToggled: (v) => root.model.setMetrics(v)
                        }
                    }
                }
                SectionTitle { text: Texts.routingTitle }
                SectionCard {
                    SettingsRow {
                        objectName: "settings-routing"
                        title: Texts.routesAndListsTitle
                        subtitle: root.model.routingSummary
                        chevron: true
                        action: function() { root.model.openRouting() }
                    }
                }
                SectionTitle { text: Texts.supportTitle }
                SectionCard {
                    SettingsRow {
                        objectName: "advanced-send-logs"
                        title: Texts.sendLogsToSupport
                        chevron: !root.model.sendingLogs
                        action: root.model.sendingLogs ? null : function() { root.model.tapSendLogs() }
                        Spinner {
                            visible: root.model.sendingLogs
                            size: 18
                        }
                    }
                }
            }
        }
    }
}
