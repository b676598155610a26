import QtQuick
import Vornak.Ui

// The one back control of every page pushed over another (TitledPage carries it already). Put it
// at the start of the page's header, nothing more:
//
//     PageBackButton { objectName: "privacy-back" }
//
// It shows itself only where the page lies on a pushed navigator entry; Enter, Space, a click and
// Escape all pop that entry. `action` replaces the pop where leaving takes more (the button then
// always shows); `visible` may still be bound where a page knows better. While hidden, or while
// something lies over the page (a sheet, a dialog, another page), Escape is left to that.
PressableScale {
    id: root
    objectName: "vn-page-back"
    property var action: null

    function leave() {
        if (typeof action === "function") action()
        else PageBack.leave(root)
    }

    visible: typeof action === "function" || (PageBack.stacks, PageBack.onPushedPage(root))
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
