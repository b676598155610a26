import QtQuick
import Vornak.Ui
import Vornak.Screens

// One country of the list (or the automatic choice): its picture, title and subtitle, and the
// marks at its end: the check of the current choice, the status dot, the free chip, or the plan
// chip and lock of a country the plan does not open. The whole row is one button.
PressableScale {
    id: root
    property string title
    property string subtitle
    property string code
    property string initials
    property bool isAuto: false
    property bool lockedOnly: false
    property string planLabel
    property bool freeSection: false
    property bool current: false
    property string dot
    property string label
    property var tapAction: null

    function tap() { if (typeof tapAction === "function") tapAction() }

    implicitWidth: 360
    implicitHeight: Math.max(56, texts.implicitHeight + 20)
    radius: 14
    fill: current ? Theme.tokens.accentSoft : "transparent"
    onActivated: tap()
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 14
        visible: root.current
        color: Theme.tokens.accentSoft
        border.width: 1
        border.color: Theme.tokens.accentEdge
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
    Item {
        id: content
        anchors.fill: parent
        opacity: root.lockedOnly ? 0.6 : 1
        CountryAvatar {
            id: avatar
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            size: 32
            code: root.code
            automatic: root.isAuto
            initials: root.initials
        }
        Column {
            id: texts
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: marks.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: root.title
                font: Theme.body(15, Font.DemiBold)
                color: Theme.tokens.primaryText
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
                Accessible.ignored: true
            }
            Text {
                visible: text !== ""
                width: parent.width
                text: root.subtitle
                font: Theme.body(13)
                color: Theme.tokens.secondaryText
                wrapMode: root.isAuto ? Text.Wrap : Text.NoWrap
                elide: Text.ElideRight
                maximumLineCount: root.isAuto ? 2 : 1
                horizontalAlignment: Text.AlignLeft
                Accessible.ignored: true
            }
        }
        Row {
            id: marks
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            StatusChip {
                visible: root.lockedOnly
                anchors.verticalCenter: parent.verticalCenter
                tone: "pro"
                text: root.planLabel
            }
            Icon {
                visible: root.lockedOnly
                anchors.verticalCenter: parent.verticalCenter
                name: "lock"
                size: 18
                color: Theme.tokens.tertiaryText
            }
            StatusChip {
                visible: root.freeSection && !root.lockedOnly
                anchors.verticalCenter: parent.verticalCenter
                tone: "ok"
                text: Texts.freeLabel
            }
            Rectangle {
                objectName: "country-row-dot"
                visible: root.dot !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: root.dot === "works" ? Theme.tokens.success : Theme.tokens.tertiaryText
            }
            Icon {
                objectName: "country-row-check"
                visible: root.current && !root.lockedOnly
                anchors.verticalCenter: parent.verticalCenter
                name: "check"
                size: 20
                color: Theme.tokens.accentText
            }
        }
    }
}
