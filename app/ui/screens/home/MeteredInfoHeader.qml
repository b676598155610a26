import QtQuick
import Vornak.Ui
import Vornak.Screens

// The mobile network mode sheet's header: the mode's icon, its name and the close button.
Item {
    id: root
    objectName: "metered-info-header"
    property var closeAction: null

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(56, title.implicitHeight)
    Rectangle {
        id: badge
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 56
        height: 56
        radius: 28
        color: Theme.tokens.warningSoft
        Icon { anchors.centerIn: parent; name: "bolt"; size: 26; color: Theme.tokens.warning }
    }
    Text {
        id: title
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: close.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: NoticeRules.texts.modeName
        color: Theme.tokens.primaryText
        font: Theme.heading(24)
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    SheetCloseButton {
        id: close
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        tapAction: root.closeAction
    }
}
