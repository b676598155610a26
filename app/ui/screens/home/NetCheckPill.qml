import QtQuick
import Vornak.Ui
import Vornak.Screens

// "What is this?" under the status block while the mobile network mode is on: opens the mode's
// explanation.
PressableScale {
    id: root
    objectName: "vn-what-is-pill"
    property var tapAction: null

    function tap() { if (typeof tapAction === "function") tapAction() }

    implicitWidth: pill.width
    implicitHeight: 44
    radius: pill.radius
    onActivated: tap()
    Accessible.role: Accessible.Button
    Accessible.name: NoticeRules.texts.whatIsTheMode

    Rectangle {
        id: pill
        anchors.centerIn: parent
        width: Math.min(row.implicitWidth + 24, root.parent ? root.parent.width : 320)
        height: Math.max(32, row.implicitHeight + 8)
        radius: height / 2
        color: Theme.tokens.fillSubtle
        border.width: 1
        border.color: Theme.tokens.borderStrong
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "info"
                size: 16
                color: Theme.tokens.accentText
            }
            ShadowedText {
                anchors.verticalCenter: parent.verticalCenter
                text: NoticeRules.texts.whatIsThis
                color: Theme.tokens.primaryText
                font: Theme.body(13, 600)
                maximumLineCount: 2
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
}
