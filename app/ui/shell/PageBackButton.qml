import QtQuick
import Vornak.Ui

// The one back control of every page pushed over another. Put it at the start of the page's
// header and show it only where the page can go back:
//
//     PageBackButton { objectName: "privacy-back"; visible: root.pushed }
//
// Enter, Space, a click and Escape all leave the page: the navigator entry that holds the button
// is popped. `action` replaces that where leaving takes more than a pop. While hidden, or while
// something lies over the page (a sheet, a dialog, another page), Escape is left to that.
PressableScale {
    id: root
    objectName: "vn-page-back"
    property var action: null

    function leave() {
        if (typeof action === "function") action()
        else PageBack.leave(root)
    }

    width: 44
    height: 44
    radius: 22
    circle: true
    onActivated: leave()
    Accessible.role: Accessible.Button
    Accessible.name: Texts.backButton

    Icon {
        anchors.centerIn: parent
        name: Theme.rtl ? "chevron-forward" : "chevron-back"
        size: 22
        color: Theme.tokens.primaryText
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.leave()
    }
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: root.visible && root.enabled
        onActivated: root.leave()
    }
}
