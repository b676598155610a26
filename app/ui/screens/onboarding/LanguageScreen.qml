import QtQuick
import QtQuick.Controls
import Vornak.Ui
import Vornak.Screens

// The first screen of a fresh install: pick one of the eight languages, then Continue.
Item {
    id: root
    objectName: "language-screen"
    property LanguageScreenState page: LanguageScreenState {}

    LayoutMirroring.enabled: Theme.rtl || page.rightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: Theme.tokens.background
    }
    Flickable {
        id: scroller
        objectName: "language-scroller"
        anchors.top: parent.top
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        contentHeight: Math.max(height, body.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: body
            width: Math.min(460, scroller.width - 40)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - implicitHeight) / 2)
            spacing: 0
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "language"
                size: 34
                color: Theme.tokens.accentText
            }
            Item { width: 1; height: 14 }
            Text {
                objectName: "language-title"
                width: parent.width
                text: root.page.title
                font: Theme.heading(22)
                lineHeight: 1.3
                color: Theme.tokens.primaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: root.page.subtitle !== "" ? 8 : 0 }
            Text {
                width: parent.width
                visible: root.page.subtitle !== ""
                text: root.page.subtitle
                font: Theme.body(13)
                lineHeight: 1.4
                color: Theme.tokens.tertiaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 22 }
            LanguageList {
                width: parent.width
                rows: root.page.rows
                onPicked: lang => root.page.pick(lang)
            }
        }
    }
    Item {
        id: footer
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56 + 20 + Theme.bottomSafeGap(0)
        PrimaryButton {
            objectName: "language-continue"
            width: Math.min(460, parent.width - 40)
            height: 56
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            label: root.page.continueLabel
            busy: root.page.busy
            action: root.page.canContinue ? () => root.page.continueToNext() : null
        }
    }
}
