import QtQuick
import Vornak.Ui

// The first-run tip's card: the title, the hint, "Got it", and an arrow towards the knob.
Item {
    id: root
    objectName: "vn-tour-card"
    property var closeAction: null
    property bool cardAbove: false
    property bool hasArrow: false
    property real arrowOffset: 0
    property real maxHeight: 10000
    readonly property alias okButton: ok
    implicitHeight: Math.min(maxHeight, column.implicitHeight + 36)

    Accessible.role: Accessible.Grouping
    Accessible.name: Texts.tourDoneProtected

    Rectangle {
        visible: root.hasArrow
        width: 16
        height: 16
        radius: 3
        rotation: 45
        color: Theme.tokens.surfaceOverlay
        x: root.arrowOffset - 8
        y: root.cardAbove ? root.height + 7 - 16 : -7
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Theme.tokens.surfaceOverlay
    }
    Column {
        id: column
        x: 18
        y: 18
        width: root.width - 36
        Flickable {
            width: parent.width
            height: Math.min(texts.implicitHeight, Math.max(0, root.maxHeight - 36 - 16 - 56))
            contentHeight: texts.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: texts
                width: parent.width
                spacing: 8
                Text {
                    objectName: "vn-tour-title"
                    width: parent.width
                    text: Texts.tourDoneProtected
                    font: Theme.heading(20)
                    lineHeight: 1.2
                    color: Theme.tokens.primaryText
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "vn-tour-body"
                    width: parent.width
                    text: Texts.tapAgainToTurnOff
                    font: Theme.body(15)
                    lineHeight: 1.4
                    color: Theme.tokens.secondaryText
                    wrapMode: Text.Wrap
                }
            }
        }
        Item { width: 1; height: 16 }
        PrimaryButton {
            id: ok
            objectName: "vn-tour-ok"
            width: parent.width
            focus: true
            label: Texts.gotIt
            action: function() { if (typeof root.closeAction === "function") root.closeAction() }
        }
    }
}
