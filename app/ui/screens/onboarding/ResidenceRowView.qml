import QtQuick
import Vornak.Ui
import Vornak.Screens

// One row of the residence list: the Russia tile, a country, "another country" or the no-match line.
Item {
    id: root
    property var row: ({})
    signal chosen(string code)
    readonly property bool russia: row.kind === "russia"
    readonly property bool noMatch: row.kind === "noMatch"

    implicitHeight: noMatch ? noMatchText.implicitHeight + 16 : (russia ? tile.implicitHeight + 8 : 56)

    Text {
        id: noMatchText
        visible: root.noMatch
        width: parent.width
        y: 8
        text: root.row.name || ""
        font: Theme.body(15)
        lineHeight: 1.4
        color: Theme.tokens.secondaryText
        wrapMode: Text.Wrap
    }

    PressableScale {
        id: tile
        objectName: "residence-row-" + (root.row.code || "")
        visible: !root.noMatch
        width: parent.width
        height: root.russia ? implicitHeight : 56
        implicitHeight: root.russia ? tileBody.implicitHeight + 28 : 56
        radius: root.russia ? 18 : 14
        keyboardEnabled: visible
        onActivated: root.chosen(root.row.code)
        Accessible.role: Accessible.Button
        Accessible.name: root.row.name || ""

        Rectangle {
            anchors.fill: parent
            radius: tile.radius
            color: root.row.selected ? Theme.tokens.accentSoft : (root.russia ? Theme.tokens.surface : "transparent")
            border.color: root.row.selected ? Theme.tokens.accentEdge : Theme.tokens.border
            border.width: root.row.selected || root.russia ? 1 : 0
        }
        Rectangle {
            visible: root.row.divider === true
            x: LayoutMirroring.enabled ? 10 : 54
            width: parent.width - 64
            height: 1
            color: Theme.tokens.border
        }
        Column {
            id: tileBody
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: root.russia ? 16 : 10
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Row {
                width: parent.width
                spacing: 12
                Item {
                    width: root.russia ? 36 : 32
                    height: width
                    anchors.verticalCenter: parent.verticalCenter
                    FlagBadge {
                        visible: root.row.kind !== "other"
                        anchors.fill: parent
                        code: root.row.kind !== "other" ? (root.row.code || "") : ""
                        // Not the box's width, which is still 0 while the row is being made.
                        size: root.russia ? 36 : 32
                    }
                    Rectangle {
                        visible: root.row.kind === "other"
                        anchors.fill: parent
                        radius: width / 2
                        color: Theme.tokens.surfaceRaised
                        Icon {
                            anchors.centerIn: parent
                            name: "globe"
                            size: 18
                            color: Theme.tokens.secondaryText
                        }
                    }
                }
                Text {
                    width: parent.width - (root.russia ? 36 : 32) - 12 - 12 - 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.row.name || ""
                    font: Theme.body(root.russia ? 17 : 16, 600)
                    lineHeight: 1.2
                    color: Theme.tokens.primaryText
                    elide: Text.ElideRight
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: Theme.rtl ? "chevron-back" : "chevron-forward"
                    size: 20
                    color: root.russia ? Theme.tokens.secondaryText : Theme.tokens.tertiaryText
                }
            }
            Text {
                visible: root.russia
                width: parent.width
                text: Texts.mobileModeFeatureLine
                font: Theme.body(13)
                lineHeight: 1.3
                color: Theme.tokens.secondaryText
                wrapMode: Text.Wrap
            }
        }
        TapHandler { onTapped: root.chosen(root.row.code) }
    }
}
