import QtQuick
import Vornak.Ui

// The frame of a settings-like page: a title row (with the back control while the page lies on a
// pushed entry) over the page's content, the whole centred at the top and at most `maxWidth` wide
// so that a wide window does not stretch rows into unreadable lines.
//
//     PageFrame { title: Texts.accountTitle; maxWidth: 560; AccountBody { anchors.fill: parent } }
Rectangle {
    id: root
    objectName: "vn-page-frame"
    property string title
    property real maxWidth: 560
    default property alias child: body.data
    // The area that holds the content, for pages that size or scroll against it.
    readonly property Item contentArea: body

    color: Theme.palette.background

    Item {
        id: column
        objectName: "vn-page-frame-column"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, root.maxWidth)

        Item {
            id: titleRow
            objectName: "vn-page-frame-title-row"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.topMargin: 8
            height: Math.max(back.visible ? back.height : 0, heading.implicitHeight) + 8

            PageBackButton {
                id: back
                objectName: "vn-page-frame-back"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: heading.verticalCenter
            }
            Text {
                id: heading
                objectName: "vn-page-frame-title"
                anchors.top: parent.top
                anchors.topMargin: back.visible ? Math.max(0, (back.height - implicitHeight) / 2) : 0
                anchors.left: back.visible ? back.right : parent.left
                anchors.leftMargin: back.visible ? 4 : 20
                anchors.right: parent.right
                anchors.rightMargin: 20
                text: root.title
                color: Theme.tokens.primaryText
                font: Theme.heading(28)
                lineHeight: 1.2
                lineHeightMode: Text.ProportionalHeight
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
                Accessible.name: root.title
            }
        }
        Item {
            id: body
            objectName: "vn-page-frame-body"
            anchors.top: titleRow.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
}
