import QtQuick
import Vornak.Ui
import Vornak.Screens

// One event of the feed as a card: its photo or the kind's symbol, the kind's label with the age
// and the unread dot, the title, the body (four lines until the card is opened), the progress bar
// of a limit and up to two action chips. A tap, Enter or Space opens the card; the chips report
// their action.
PressableScale {
    id: root
    property var row: ({})
    signal opened()
    signal action(string name)

    readonly property string tone: row.tone || "neutral"
    readonly property color strong: tone === "accent" ? Theme.tokens.accentText
                                  : tone === "amber" ? Theme.tokens.warning
                                  : tone === "red" ? Theme.tokens.danger
                                  : tone === "green" ? Theme.tokens.success : Theme.tokens.secondaryText
    readonly property color soft: tone === "accent" ? Theme.tokens.accentSoft
                                : tone === "amber" ? Theme.tokens.warningSoft
                                : tone === "red" ? Theme.tokens.dangerSoft
                                : tone === "green" ? Theme.tokens.successSoft : Theme.tokens.fillSubtle
    readonly property color edge: tone === "accent" ? Theme.tokens.accentEdge
                                : tone === "amber" ? Theme.tokens.warningEdge
                                : tone === "red" ? Theme.tokens.dangerEdge
                                : tone === "green" ? Theme.tokens.successEdge : Theme.tokens.border

    objectName: "notif-card-" + row.key
    width: parent ? parent.width : 360
    height: content.implicitHeight + 28
    radius: 14
    fill: Theme.palette.card
    onActivated: root.opened()
    Accessible.role: Accessible.Button
    Accessible.name: [row.label, row.title, row.body].filter(t => t && t.length > 0).join(". ")

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.palette.card
        border.width: 1
        border.color: root.row.unread ? Theme.alpha(Theme.tokens.accent, 0.3) : Theme.tokens.border
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.opened()
    }

    Column {
        id: content
        x: 14
        y: 14
        width: root.width - 28
        spacing: 9

        Row {
            width: parent.width
            spacing: 11
            Item {
                width: 40
                height: 40
                SupportImageView {
                    id: photo
                    anchors.fill: parent
                    visible: root.row.photo && ready
                    file: root.row.photo ? ":/vornak/" + root.row.photo : ""
                    decodeWidth: Math.round(40 * Screen.devicePixelRatio)
                    radius: 10
                }
                Rectangle {
                    objectName: "notif-icon-box"
                    anchors.fill: parent
                    visible: !photo.visible
                    radius: 10
                    color: root.soft
                    border.width: 1
                    border.color: root.edge
                    Icon {
                        anchors.centerIn: parent
                        name: root.row.icon === "update" ? "refresh" : (root.row.icon || "bell")
                        size: 18
                        color: root.strong
                    }
                }
            }
            Column {
                width: parent.width - 51
                spacing: 3
                Item {
                    width: parent.width
                    height: Math.max(label.implicitHeight, 9)
                    Row {
                        anchors.left: parent.left
                        anchors.right: dot.left
                        anchors.rightMargin: 6
                        spacing: 4
                        Text {
                            id: label
                            width: Math.min(implicitWidth, parent.width - (age.visible ? age.implicitWidth + 16 : 0))
                            text: root.row.label || ""
                            color: root.strong
                            font: Theme.heading(9, 1.5)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            visible: age.visible
                            anchors.baseline: label.baseline
                            text: "·"
                            color: Theme.tokens.tertiaryText
                            font: Theme.body(10)
                        }
                        Text {
                            id: age
                            objectName: "notif-age"
                            visible: (root.row.ageText || "").length > 0
                            anchors.baseline: label.baseline
                            text: root.row.ageText || ""
                            color: Theme.tokens.tertiaryText
                            font: Theme.body(10)
                        }
                    }
                    Rectangle {
                        id: dot
                        objectName: "notif-unread-dot"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !!root.row.unread
                        width: 7
                        height: 7
                        radius: 3.5
                        color: Theme.tokens.accent
                    }
                }
                Text {
                    objectName: "notif-title"
                    visible: (root.row.title || "").length > 0
                    width: parent.width
                    text: root.row.title || ""
                    color: Theme.tokens.primaryText
                    font: Theme.body(13, root.row.unread ? 700 : 600)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.round(font.pixelSize * 1.3)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                Item {
                    id: bodyBox
                    visible: (root.row.body || "").length > 0
                    width: parent.width
                    height: body.height
                    // Cut only while the height moves: a line's glyphs may reach past its height.
                    clip: growing.running
                    Behavior on height {
                        enabled: Theme.animationsEnabled
                        NumberAnimation { id: growing; duration: 200; easing.type: Easing.OutCubic }
                    }
                    Text {
                        id: body
                        objectName: "notif-body"
                        width: parent.width
                        text: root.row.body || ""
                        color: Theme.tokens.tertiaryText
                        font: Theme.body(11)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Math.round(font.pixelSize * 1.45)
                        wrapMode: Text.Wrap
                        maximumLineCount: root.row.expanded ? 100000 : 4
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                }
                Item {
                    visible: root.row.progress >= 0
                    width: parent.width
                    height: 12
                    Rectangle {
                        objectName: "notif-progress"
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 5
                        radius: 2.5
                        color: Theme.tokens.surfaceRaised
                        Rectangle {
                            // From the start side: mirrored with the page in right-to-left languages.
                            anchors.left: parent.left
                            width: parent.width * Math.max(0, Math.min(100, root.row.progress)) / 100
                            height: parent.height
                            radius: 2.5
                            color: root.strong
                        }
                    }
                }
            }
        }
        Flow {
            objectName: "notif-chips"
            visible: (root.row.actions || []).length > 0
            x: 51
            width: parent.width - 51
            spacing: 8
            Repeater {
                model: root.row.actions || []
                NotificationActionChip {
                    required property var modelData
                    name: modelData.name
                    label: modelData.label
                    primary: modelData.primary
                    onTriggered: root.action(modelData.name)
                }
            }
        }
    }
}
