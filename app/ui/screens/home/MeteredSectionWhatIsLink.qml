import QtQuick
import Vornak.Ui
import Vornak.Screens

// "What is this?" under the mobile network section: explains the mode.
PressableScale {
    id: root
    objectName: "metered-section-what-is"
    property var tapAction: null
    readonly property bool tappable: typeof tapAction === "function"

    function tap() { if (tappable) tapAction() }

    implicitWidth: row.implicitWidth + 8
    implicitHeight: Math.max(44, row.implicitHeight + 8)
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
        Icon { anchors.verticalCenter: parent.verticalCenter; name: "info"; size: 14; color: Theme.tokens.accentText }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, (root.parent ? root.parent.width : 320) - 30)
            text: NoticeRules.texts.whatIsThis
            color: Theme.tokens.accentText
            font: Theme.body(12, 600)
            wrapMode: Text.Wrap
            maximumLineCount: 2
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
}
