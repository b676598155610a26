import QtQuick
import Vornak.Ui

// A page with a top bar that shows its title, and the back control at the bar's start while the
// page is pushed over another.
Rectangle {
    id: root
    property string title
    default property alias body: bodyHolder.data
    color: Theme.palette.background

    Rectangle {
        id: bar
        width: parent.width
        height: 56
        color: Theme.palette.appBarBackground
        PageBackButton {
            id: back
            objectName: "vn-titled-page-back"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            anchors.left: back.visible ? back.right : parent.left
            anchors.leftMargin: back.visible ? 4 : 20
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: Theme.palette.foreground
            font: Theme.kit("heading4")
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.palette.border
        }
    }
    Item {
        id: bodyHolder
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
