import QtQuick
import Vornak.Ui
import Vornak.Screens

// The details of one country: while the tunnel runs there, the live connection (time protected,
// public address, protocol, ping, server); otherwise its best entry. Another server of the
// country and the copy for support sit in the card below.
FocusScope {
    id: root
    objectName: "country-details-sheet"
    property var model: null
    readonly property var facts: model ? model.details : ({})

    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true
    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: Math.min(column.implicitHeight, (Window.window ? Window.window.height : 880) * 0.8)

    function report() { if (root.model) root.model.reportHeight(column.implicitHeight, Theme.bottomSafeGap(0)) }
    Connections {
        target: column
        function onImplicitHeightChanged() { Qt.callLater(root.report) }
    }
    Component.onCompleted: Qt.callLater(root.report)
    Keys.onEscapePressed: Overlays.close(root)

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: parent.width
            spacing: 0
            BackHeader {
                objectName: "country-details-header"
                title: Texts.detailsButton
                action: function() { root.model.back() }
            }
            Item { width: 1; height: 14 }
            Row {
                width: parent.width
                spacing: 12
                CountryAvatar {
                    id: avatar
                    visible: root.facts.hasCountry === true
                    anchors.verticalCenter: parent.verticalCenter
                    size: 44
                    code: root.facts.code || ""
                    initials: root.facts.initials || ""
                }
                Text {
                    objectName: "country-details-title"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - (avatar.visible ? avatar.width + 12 : 0) - chip.width - 12
                    text: root.facts.title || ""
                    font: Theme.heading(20)
                    color: Theme.tokens.primaryText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                StatusChip {
                    id: chip
                    objectName: "country-details-chip"
                    anchors.verticalCenter: parent.verticalCenter
                    tone: root.facts.chipTone || "neutral"
                    icon: root.facts.live === true ? "shield-check" : ""
                    text: root.facts.chipText || ""
                }
            }
            Item { width: 1; height: 10 }
            DetailInfoRow {
                objectName: "country-details-uptime"
                label: root.facts.uptimeLabel || ""
                value: root.facts.uptime || ""
            }
            DetailInfoRow {
                objectName: "country-details-ip"
                hairline: true
                label: Texts.yourIpLabel
                value: root.facts.ip || ""
            }
            DetailInfoRow {
                objectName: "country-details-protocol"
                hairline: true
                label: Texts.protocolLabel
                value: root.facts.protocol || ""
            }
            DetailInfoRow {
                objectName: "country-details-ping"
                hairline: true
                label: Texts.pingLabel
                value: root.facts.ping || ""
            }
            DetailInfoRow {
                objectName: "country-details-server"
                hairline: true
                label: Texts.serverLabel
                value: root.facts.server || ""
            }
            Item { width: 1; height: 14 }
            SectionCard {
                DetailActionRow {
                    objectName: "country-details-servers"
                    icon: "list"
                    title: Texts.anotherServerSameCountry
                    chevron: true
                    action: root.facts.hasCountry === true ? function() { root.model.openServers() } : null
                }
                DetailActionRow {
                    objectName: "country-details-copy"
                    icon: "copy"
                    title: Texts.copyForSupport
                    action: function() { root.model.copyForSupport() }
                }
            }
            Item { width: 1; height: 14 }
            Text {
                width: parent.width
                text: Texts.supportOnlyDataNote
                font: Theme.body(12)
                color: Theme.tokens.tertiaryText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
