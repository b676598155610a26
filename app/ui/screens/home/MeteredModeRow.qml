import QtQuick
import Vornak.Ui
import Vornak.Screens

// The mobile network mode's row in the country list: the mode, its quota summary and a tick, the
// limit chip or nothing (used up). A button only when it has an action.
PressableScale {
    id: root
    objectName: "metered-mode-row"
    property bool on: false
    property bool exhausted: false
    property string title
    property string summary
    property string label
    property var tapAction: null
    readonly property bool tappable: typeof tapAction === "function"
    readonly property bool compact: NoticeRules.compact(width, 230)
    readonly property int lines: compact ? 3 : 2
    readonly property real trailingGap: on ? 12 : 8
    readonly property bool hasTrailing: on || !exhausted

    function tap() { if (tappable) tapAction() }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(56, body.implicitHeight + 20)
    radius: 14
    keyboardEnabled: tappable
    fill: on ? Theme.tokens.accentSoft : "transparent"
    onActivated: tap()
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 14
        visible: root.on
        color: Theme.tokens.accentSoft
        border.width: 1
        border.color: Theme.tokens.accentEdge
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.tappable
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
    Rectangle {
        id: badge
        anchors.left: parent.left
        anchors.leftMargin: 12
        y: 12
        width: 32
        height: 32
        radius: 16
        color: root.exhausted ? Theme.tokens.fillSubtle : Theme.tokens.warningSoft
        Icon {
            anchors.centerIn: parent
            name: "bolt"
            size: 17
            color: root.exhausted ? Theme.tokens.tertiaryText : Theme.tokens.warning
        }
    }
    Column {
        id: body
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 10
        spacing: 6
        Item {
            width: parent.width
            height: texts.implicitHeight
            Column {
                id: texts
                anchors.left: parent.left
                width: root.compact || !root.hasTrailing ? parent.width
                                                         : parent.width - trailing.width - root.trailingGap
                Text {
                    objectName: "metered-mode-row-title"
                    width: parent.width
                    text: root.title
                    color: root.exhausted ? Theme.tokens.secondaryText : Theme.tokens.primaryText
                    font: Theme.body(16, 600)
                    wrapMode: Text.Wrap
                    maximumLineCount: root.lines
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                Text {
                    objectName: "metered-mode-row-summary"
                    width: parent.width
                    text: root.summary
                    color: root.exhausted ? Theme.tokens.danger : Theme.tokens.secondaryText
                    font: Theme.body(13)
                    wrapMode: Text.Wrap
                    maximumLineCount: root.lines
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
            }
            Loader {
                id: trailing
                active: !root.compact && root.hasTrailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.on ? tick : chip
            }
        }
        Loader {
            active: root.compact && root.hasTrailing
            visible: active
            anchors.right: parent.right
            sourceComponent: root.on ? tick : chip
        }
    }
    Component {
        id: tick
        Icon { name: "check"; size: 20; color: Theme.tokens.accentText }
    }
    Component {
        id: chip
        StatusChip { text: NoticeRules.texts.limit; tone: "warn" }
    }
}
