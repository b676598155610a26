import QtQuick
import Vornak.Ui
import Vornak.Screens

// "What is this?" of the plan tab's quota card: explains the mobile network mode.
PressableScale {
    id: root
    objectName: "vn-metered-quota-what-is"
    property var tapAction: null
    readonly property bool tappable: typeof tapAction === "function"

    function tap() { if (tappable) tapAction() }

    implicitWidth: row.implicitWidth + 8
    implicitHeight: 44
    radius: 8
    keyboardEnabled: tappable
    enabled: tappable
    onActivated: tap()
    Accessible.role: Accessible.Button
    Accessible.name: NoticeRules.texts.whatIsTheMode

    Row {
        id: row
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Icon { anchors.verticalCenter: parent.verticalCenter; name: "info"; size: 15; color: Theme.tokens.accentText }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: NoticeRules.texts.whatIsThis
            color: Theme.tokens.accentText
            font: Theme.body(14, 600)
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
}
