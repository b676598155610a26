import QtQuick
import QtQuick.Window
import Vornak.Ui
import Vornak.Screens

// The offer during a trial to keep everything after it: what is open now, what happens at the end,
// the timeline, and the two answers. It closes with true for keep, false for not now.
Item {
    id: root
    objectName: "trial-offer-sheet"
    property TrialOfferSheetModel sheet: TrialOfferSheetModel {}

    width: parent ? parent.width : implicitWidth
    implicitWidth: 460
    implicitHeight: sheet.contentHeight(Window.height > 0 ? Window.height : 880, 0, 0)

    Flickable {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: keep.top
        anchors.bottomMargin: 14
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 20
            width: scroller.width - 40
            Item { width: 1; height: 4 }
            Text {
                objectName: "vn-offer-title"
                width: parent.width
                text: root.sheet.title
                color: Theme.tokens.primaryText
                font: Theme.heading(22)
                lineHeight: 1.2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "vn-offer-body"
                width: parent.width
                text: root.sheet.body
                color: Theme.tokens.secondaryText
                font: Theme.body(15)
                lineHeight: 1.4
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
            Item { width: 1; height: 14 }
            OfferRemindCard { width: parent.width; lines: root.sheet.lines }
        }
    }
    PrimaryButton {
        id: keep
        objectName: "vn-offer-keep"
        x: 20
        width: root.width - 40
        anchors.bottom: dismiss.top
        anchors.bottomMargin: 8
        label: root.sheet.keepLabel
        action: function() { Overlays.close(root, true) }
    }
    TextActionButton {
        id: dismiss
        objectName: "vn-offer-dismiss"
        x: 20
        width: root.width - 40
        anchors.bottom: parent.bottom
        label: root.sheet.dismissLabel
        action: function() { Overlays.close(root, false) }
    }
}
