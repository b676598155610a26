import QtQuick
import Vornak.Ui
import Vornak.Screens

// Another server in this country: the country's servers to pick one from, its locked servers, and
// under throttled rows the note with the link that clears the marks.
FocusScope {
    id: root
    objectName: "country-server-list"
    property var model: null
    readonly property real screenHeight: Window.window ? Window.window.height : 880

    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true
    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: header.height + (scroll.visible ? 12 + scroll.height : 0)
    Keys.onEscapePressed: Overlays.close(root)

    BackHeader {
        id: header
        objectName: "server-list-header"
        width: parent.width
        title: root.model ? root.model.title : ""
        action: function() { root.model.back() }
    }
    Flickable {
        id: scroll
        objectName: "server-list-scroll"
        visible: root.model ? root.model.hasCountry : false
        anchors.top: header.bottom
        anchors.topMargin: 12
        width: parent.width
        height: Math.min(list.implicitHeight, root.screenHeight * 0.7)
        contentHeight: list.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: list
            width: parent.width
            spacing: 8
            Repeater {
                model: root.model ? root.model.rows : null
                delegate: Item {
                    id: entry
                    required property int index
                    required property string kind
                    required property int position
                    required property bool best
                    required property bool current
                    required property bool throttled
                    required property bool limit
                    required property string name
                    required property string protocol
                    required property string badge
                    required property string pingText
                    required property string pingTone
                    required property string planLabel
                    width: list.width
                    height: entry.kind === "locked" ? lockedRow.height : serverRow.height
                    ServerListRow {
                        id: serverRow
                        objectName: "server-row-" + entry.index
                        visible: entry.kind === "server"
                        width: parent.width
                        height: visible ? implicitHeight : 0
                        index: entry.position
                        name: entry.name
                        protocol: entry.protocol
                        badge: entry.badge || ""
                        best: entry.best === true
                        current: entry.current === true
                        throttled: entry.throttled === true
                        limit: entry.limit === true
                        pingText: entry.pingText || ""
                        pingTone: entry.pingTone || "tertiary"
                        tapAction: function() { root.model.pick(entry.index) }
                    }
                    LockedServerRow {
                        id: lockedRow
                        objectName: "locked-row-" + entry.index
                        visible: entry.kind === "locked"
                        width: parent.width
                        height: visible ? implicitHeight : 0
                        name: entry.name
                        protocol: entry.protocol
                        planLabel: entry.planLabel || ""
                        tapAction: function() { root.model.openLocked() }
                    }
                }
            }
            Text {
                visible: root.model ? root.model.throttledNote : false
                width: parent.width
                topPadding: 6
                text: Texts.notLoadingBadgesExplained
                font: Theme.body(12)
                color: Theme.tokens.tertiaryText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            TextActionButton {
                objectName: "server-list-clear-marks"
                visible: root.model ? root.model.throttledNote : false
                anchors.horizontalCenter: parent.horizontalCenter
                label: Texts.clearNotLoadingBadges
                tint: Theme.tokens.accentText
                action: function() { root.model.clearMarks() }
            }
        }
    }
}
