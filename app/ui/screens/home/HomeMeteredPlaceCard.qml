import QtQuick
import Vornak.Ui
import Vornak.Screens

// The place card while the mobile network mode is on: the mode, the place in use and "Change".
// The whole card is one button.
PressableScale {
    id: root
    objectName: "home-metered-place-card"
    property string placeName
    property var tapAction: null
    readonly property var card: NoticeRules.placeCard(placeName)
    readonly property bool compact: NoticeRules.compact(width, 190)
    readonly property int lines: compact ? 3 : 2

    function tap() { if (typeof tapAction === "function") tapAction() }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(72, texts.implicitHeight + 24)
    radius: 18
    fill: Theme.tokens.warningSoft
    onActivated: tap()
    Accessible.role: Accessible.Button
    Accessible.name: card.label

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.tokens.warningSoft
        border.width: 1
        border.color: Theme.tokens.warningEdge
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
    Rectangle {
        id: badge
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 22
        color: Theme.tokens.surface
        Icon {
            anchors.centerIn: parent
            name: "bolt"
            size: 22
            color: Theme.tokens.warning
        }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Item {
            width: parent.width
            height: title.implicitHeight
            Text {
                id: title
                objectName: "home-metered-place-title"
                anchors.left: parent.left
                anchors.right: root.compact ? parent.right : change.left
                anchors.rightMargin: root.compact ? 0 : 8
                text: root.card.title
                color: Theme.tokens.primaryText
                font: Theme.body(16, 600)
                wrapMode: Text.Wrap
                maximumLineCount: root.lines
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Row {
                id: change
                visible: !root.compact
                anchors.right: parent.right
                anchors.top: parent.top
                spacing: 2
                Text {
                    text: root.card.change
                    color: Theme.tokens.secondaryText
                    font: Theme.body(13)
                    maximumLineCount: 1
                }
                Icon {
                    name: Theme.rtl ? "chevron-back" : "chevron-forward"
                    size: 16
                    color: Theme.tokens.tertiaryText
                }
            }
        }
        Text {
            objectName: "home-metered-place-line"
            width: parent.width
            text: root.card.line
            color: Theme.tokens.secondaryText
            font: Theme.body(13)
            wrapMode: Text.Wrap
            maximumLineCount: root.lines
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Row {
            visible: root.compact
            anchors.right: parent.right
            spacing: 2
            Text {
                text: root.card.change
                color: Theme.tokens.secondaryText
                font: Theme.body(13)
                maximumLineCount: 1
            }
            Icon {
                name: Theme.rtl ? "chevron-back" : "chevron-forward"
                size: 16
                color: Theme.tokens.tertiaryText
            }
        }
    }
}
