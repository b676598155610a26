import QtQuick
import Vornak.Ui
import Vornak.Screens

// The top-up sheet's title and close button.
Item {
    id: root
    objectName: "topup-sheet-header"
    property var closeAction: null

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(44, title.implicitHeight)
    Text {
        id: title
        anchors.left: parent.left
        anchors.right: close.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: NoticeRules.texts.topUpGigabytes
        color: Theme.tokens.primaryText
        font: Theme.heading(24)
        wrapMode: Text.Wrap
        maximumLineCount: 2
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
