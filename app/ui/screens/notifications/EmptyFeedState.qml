import QtQuick
import Vornak.Ui
import Vornak.Screens

// The feed without events: a round photo, a title and a line on what will come here.
Column {
    id: root
    objectName: "notif-empty"
    width: parent ? parent.width : 360
    topPadding: 120
    spacing: 0

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 96
        height: 96
        Rectangle {
            anchors.fill: parent
            radius: 48
            color: Theme.palette.card
            visible: !picture.ready
        }
        SupportImageView {
            id: picture
            anchors.fill: parent
            file: ":/vornak/assets/west-hat-02.jpg"
            decodeWidth: Math.round(96 * Screen.devicePixelRatio)
            radius: 48
        }
    }
    Item { width: 1; height: 18 }
    Text {
        width: parent.width
        text: Texts.notificationsEmptyTitle
        color: Theme.tokens.primaryText
        font: Theme.body(15, 700)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Item { width: 1; height: 6 }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 340)
        text: Texts.notificationsEmptyBody
        color: Theme.tokens.tertiaryText
        font: Theme.body(12.5)
        lineHeightMode: Text.FixedHeight
        lineHeight: Math.round(font.pixelSize * 1.45)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
}
