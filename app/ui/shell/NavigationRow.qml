import QtQuick
import Vornak.Ui

// A navigation list row. Only with an action is it tappable, focusable and a button; a `checkable`
// row (a switch drawn in its trailing part) is one check box that tells its `checked` state.
Item {
    id: root
    objectName: "vn-navigation-row"
    property string title
    property string icon
    property string subtitle
    property string value
    property bool chevron: false
    property real minHeight: 56
    property var action: null
    property bool checkable: false
    property bool checked: false
    // Stands before the chevron.
    default property alias trailing: trailingSlot.data
    readonly property bool tappable: typeof action === "function"
    readonly property alias focusTarget: focusWrap

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(minHeight, texts.implicitHeight + 20, valueText.implicitHeight + 20)

    PressableScale {
        id: focusWrap
        anchors.fill: parent
        radius: 18
        gap: 0
        keyboardEnabled: root.tappable
        onActivated: if (root.tappable) root.action()
        Accessible.role: !root.tappable ? Accessible.StaticText : root.checkable ? Accessible.CheckBox : Accessible.Button
        Accessible.name: root.title
        Accessible.description: root.value !== "" ? root.value : root.subtitle
        Accessible.checkable: root.checkable
        Accessible.checked: root.checked
        Accessible.ignored: !root.tappable

        Rectangle {
            anchors.fill: parent
            color: Theme.tokens.fillSubtle
            opacity: tap.pressed ? 1 : 0
        }
        Icon {
            id: leading
            visible: root.icon !== ""
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 20
            color: Theme.tokens.secondaryText
        }
        Column {
            id: texts
            anchors.left: leading.visible ? leading.right : parent.left
            anchors.leftMargin: 14
            anchors.right: valueText.visible ? valueText.left : trailingHolder.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: root.title
                color: Theme.tokens.primaryText
                font: Theme.body(16, 600)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                width: parent.width
                visible: root.subtitle !== ""
                text: root.subtitle
                color: Theme.tokens.secondaryText
                font: Theme.body(13)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
        Text {
            id: valueText
            visible: root.value !== ""
            anchors.right: trailingHolder.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, root.width / 2)
            text: root.value
            color: Theme.tokens.secondaryText
            font: Theme.body(14)
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Row {
            id: trailingHolder
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            // No gap before the chevron while nothing of the trailing part shows.
            spacing: trailingSlot.width > 0 ? 6 : 0
            Row {
                id: trailingSlot
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
            }
            Icon {
                visible: root.chevron
                anchors.verticalCenter: parent.verticalCenter
                name: Theme.rtl ? "chevron-back" : "chevron-forward"
                size: 18
                color: Theme.tokens.tertiaryText
            }
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            enabled: root.tappable
            cursorShape: Qt.PointingHandCursor
            onClicked: root.action()
        }
    }
}
