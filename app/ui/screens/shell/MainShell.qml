import QtQuick
import Vornak.Ui
import Vornak.Screens

// The frame of the four tabs: a tab bar below 700 wide, a sidebar from 700. The page area is one
// item in both layouts, so a resize keeps the tab and its page stack. Every decision comes from
// ShellRules; the owner moves the branches when a tab or a back request asks it to.
Item {
    id: shell
    objectName: "MainShell"
    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true
    property int currentTab: 0
    property int unreadNotifications: 0
    property int unreadSupport: 0
    property var update: null
    property var session: ({})
    property var planCard: ShellRules.planCard(session || {})
    // The four branch navigators (the route table's); none in the gallery.
    property var branches: []
    property string email
    property bool tipShowing: tour.model.showing
    // Whether the current branch shows a page above its root; a back request then closes it.
    property bool nestedPage: false
    property int heroLaunch: 0
    property real leftInset: 0
    property real rightInset: 0
    property real topInset: 0
    property real bottomInset: 0
    default property alias pages: pageArea.data

    readonly property bool sidebar: ShellRules.usesSidebar(width)
    readonly property bool updateAvailable: update !== null && update !== undefined
    readonly property var entries: ShellRules.tabs(currentTab, unreadNotifications, unreadSupport, updateAvailable)
    // What pages read instead of drawing their own hero: the shell draws it beside the sidebar.
    // (`shell.sidebar`: a bare `sidebar` names the sidebar element.)
    readonly property bool heroBehind: shell.sidebar && currentTab === 0
    readonly property real sidebarInset: Theme.rtl ? rightInset : leftInset
    property bool mounted: true

    signal tabRequested(int index, bool resetBranch)
    signal popRequested()
    signal closeTipRequested()
    signal hideWindowRequested()
    signal updatePageRequested(var update)
    // The banner's notice was followed: the support chat inside the More branch.
    signal supportRequested()

    function selectTab(index) {
        if (index < 0 || index > 3) index = 3
        tabRequested(index, ShellRules.tapResetsBranch(currentTab, index))
    }
    function back() {
        if (nestedPage) { popRequested(); return }
        const action = ShellRules.backAtRoot(currentTab, tipShowing)
        if (action === "closeTip") closeTipRequested()
        else if (action === "goHome") selectTab(0)
        else hideWindowRequested()
    }
    // The update shown now is the one the dialog gets, even if the notice is gone by the next frame.
    function openUpdate() {
        const shown = update
        selectTab(3)
        const w = shell.Window.window
        const open = function() { if (shell.mounted) shell.updatePageRequested(shown) }
        if (!w) { Qt.callLater(open); return }
        const once = function() { w.frameSwapped.disconnect(once); open() }
        w.frameSwapped.connect(once)
        w.update()
    }
    Component.onDestruction: mounted = false

    Rectangle {
        anchors.fill: parent
        color: Theme.tokens.background
    }
    HeroPicture {
        id: hero
        shown: shell.heroBehind
        anchors.fill: parent
        launch: shell.heroLaunch
        centre: ShellRules.heroCentreX(shell.width, shell.sidebarInset, shell.leftInset, Theme.rtl)
    }
    Item {
        id: pageArea
        objectName: "vn-shell-pages"
        y: 0
        x: shell.sidebar && !Theme.rtl ? sidebar.width : 0
        width: shell.width - (shell.sidebar ? sidebar.width : 0)
        height: shell.height - (shell.sidebar ? 0 : tabBar.height)
        Repeater {
            id: hosts
            model: shell.branches.length
            NavigatorHost {
                required property int index
                anchors.fill: parent
                navigator: shell.branches[index]
                pageName: ["/home", "/countries", "/plan", "/more"][index]
                // hidden branches stay alive, so the home page stays mounted under other tabs
                visible: shell.currentTab === index
            }
        }
    }
    // Puts a tab's root page into its branch's host.
    function setTabRoot(index, item) {
        const host = hosts.itemAt(index)
        if (!host) return
        host.page = item
        if (item && item.heroBehind !== undefined) item.heroBehind = Qt.binding(function() { return shell.heroBehind })
    }
    ShellSidebar {
        id: sidebar
        visible: shell.sidebar
        x: Theme.rtl ? shell.width - width : 0
        width: implicitWidth
        height: shell.height
        entries: shell.entries
        backdrop: pageArea
        sideInset: shell.sidebarInset
        topInset: shell.topInset
        planCard: shell.planCard
        email: shell.email.trim()
        updateAvailable: shell.updateAvailable
        onTapped: index => shell.selectTab(index)
        onPlanTapped: shell.selectTab(2)
        onUpdateTapped: shell.openUpdate()
    }
    ShellTabBar {
        id: tabBar
        visible: !shell.sidebar
        anchors.bottom: parent.bottom
        width: shell.width
        height: implicitHeight
        entries: shell.entries
        backdrop: pageArea
        bottomInset: shell.bottomInset
        onTapped: index => shell.selectTab(index)
    }
    // Over the pages and both bars; the notice's content does not matter to the shell.
    InAppMessageBanner {
        id: pushBanner
        anchors.fill: parent
        topInset: shell.topInset
        onTapped: shell.supportRequested()
    }
    // The first-run tip over everything, in both layouts.
    GuidedTour {
        id: tour
        anchors.fill: parent
        topInset: shell.topInset
        bottomInset: shell.bottomInset
    }
    onCloseTipRequested: tour.model.close()
    Shortcut {
        sequences: [StandardKey.Back, "Alt+Left"]
        onActivated: shell.back()
    }
}
