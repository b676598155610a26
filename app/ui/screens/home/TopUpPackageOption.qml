import QtQuick
import Vornak.Ui
import Vornak.Screens

// One package of the top-up sheet: a radio circle, its gigabytes and its price.
PressableScale {
    id: root
    objectName: "topup-package"
    // {"id", "gb", "priceText"}
    property var pkg: ({})
    property bool selected: false
    property var tapAction: null
    readonly property var option: NoticeRules.topUpPackage(pkg)
    readonly property real startPad: selected ? 14 : 15
    readonly property real endPad: selected ? 16 : 17

    function tap() { if (typeof tapAction === "function") tapAction() }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(64, title.implicitHeight + 16)
    radius: 16
    fill: selected ? Theme.tokens.accentSoft : Theme.tokens.surface
    onActivated: tap()
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.name: option.label

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: root.selected ? Theme.tokens.accentSoft : Theme.tokens.surface
        border.width: root.selected ? 2 : 1
        border.color: root.selected ? Theme.tokens.accentEdge : Theme.tokens.border
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
    Rectangle {
        id: radio
        anchors.left: parent.left
        anchors.leftMargin: root.startPad
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 11
        color: "transparent"
        border.width: 2
        border.color: root.selected ? Theme.tokens.accentText : Theme.tokens.borderStrong
        Rectangle {
            visible: root.selected
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            color: Theme.tokens.accentText
        }
    }
    Text {
        id: title
        anchors.left: radio.right
        anchors.leftMargin: 12
        anchors.right: price.visible ? price.left : parent.right
        anchors.rightMargin: price.visible ? 8 : root.endPad
        anchors.verticalCenter: parent.verticalCenter
        text: root.option.title
        color: Theme.tokens.primaryText
        font: Theme.body(17, 600)
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        id: price
        visible: root.option.price !== ""
        anchors.right: parent.right
        anchors.rightMargin: root.endPad
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, root.width / 2)
        text: root.option.price
        color: Theme.tokens.primaryText
        font: Theme.body(15, 600)
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
    }
}
