import QtQuick
import Vornak.Ui
import Vornak.Screens

// The round close button of the top-up and mobile network sheets' headers.
PressableScale {
    id: root
    objectName: "vn-sheet-close"
    property var tapAction: null

    function tap() { if (typeof tapAction === "function") tapAction() }

    implicitWidth: 44
    implicitHeight: 44
    circle: true
    onActivated: tap()
    Accessible.role: Accessible.Button
    Accessible.name: NoticeRules.texts.close

    Rectangle {
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: Theme.tokens.fillSubtle
        Icon { anchors.centerIn: parent; name: "close"; size: 18; color: Theme.tokens.secondaryText }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tap()
    }
}
