import QtQuick
import Vornak.Ui
import Vornak.Screens

// The entry to buying gigabytes: the offer's title and subtitle, one button.
PressableScale {
    id: root
    objectName: "vn-topup-plate"
    // {"title", "subtitle", "packages"}
    property var offer: ({})
    property var tapAction: null
    readonly property var plate: NoticeRules.topUpPlate(offer)

    function tap() { if (typeof tapAction === "function") tapAction() }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(64, texts.implicitHeight + 24)
    radius: 18
    onActivated: tap()
    Accessible.role: Accessible.Button
    Accessible.name: plate.label

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.tokens.surface
        border.width: 1
        border.color: Theme.tokens.accentEdge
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
        width: 40
        height: 40
        radius: 20
        color: Theme.tokens.accentSoft
        Icon { anchors.centerIn: parent; name: "download"; size: 20; color: Theme.tokens.accentText }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: root.plate.title
            color: Theme.tokens.primaryText
            font: Theme.body(16, 600)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            width: parent.width
            text: root.plate.subtitle
            color: Theme.tokens.secondaryText
            font: Theme.body(13)
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: Theme.rtl ? "chevron-back" : "chevron-forward"
        size: 18
        color: Theme.tokens.tertiaryText
    }
}
