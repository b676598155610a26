import QtQuick
import Vornak.Ui
import Vornak.Screens

// The home page: the status block, the knob, the protected-today chip, the place card and the
// lower slot, in the phone layout below 800 wide and beside the country panel from 800. Every
// value comes from HomeScreenRules and HomeRules over the published states; presses only signal.
Item {
    id: page
    objectName: "home-page"
    property var viewState: ({})
    property var appState: ({})
    property var plan: ({})
    property int openCountries: 1
    property int lockedCountries: 0
    property bool showAccountNote: false
    property bool meteredQuotaOut: false
    property bool heroBehind: false
    property int heroLaunch: 0
    property var protectedMs: 0
    property var statusOverride: ""
    // The mobile network quota (NoticeRules' quota map) and whether gigabytes can be bought.
    property var quota: ({})
    property bool meteredTopUpAvailable: false
    // The offered update ({"version"}) or null, and the update gate ({"level", "daysLeft"}).
    property var update: null
    property var updateGate: ({})
    property bool subscriptionActive: true
    property bool tourShowing: false
    // The side panel's country list (the wide layouts).
    property var countryPanelModel: null

    signal knobPressed()
    signal placeTapped()
    signal detailsTapped()
    signal fixTapped()
    signal helpTapped()
    signal planTapped()
    signal paywallTapped()
    signal accessCtaPressed(var cta)
    signal accessClosed()
    signal leaveMeteredTapped()
    signal topUpTapped()
    signal meteredInfoTapped()

    readonly property var vm: HomeScreenRules.viewModel(viewState, appState)
    readonly property string widthClass: HomeScreenRules.widthClass(width)
    readonly property bool phone: widthClass === "phone"
    readonly property bool meteredMode: viewState.meteredMode === true
    readonly property string slot: HomeRules.chooseSlot({
        "planEndingSoon": plan.endingSoon === true, "planFree": plan.kind === "free",
        "lockedCountries": lockedCountries, "meteredMode": meteredMode,
        "meteredQuotaOut": meteredQuotaOut, "slotHidden": false, "tone": vm.tone })
    readonly property bool chipShown: vm.tone === "connected" && !meteredMode && slot !== "expiring"
    readonly property var placeCard: HomeRules.placeCard(vm.tone, viewState, appState, plan.kind === "free")
    readonly property real contentWidth: phone ? Math.min(460, width)
                                               : Math.min(widthClass === "wide" ? 420 : 460, width - 380)
    readonly property bool pillShown: meteredMode && vm.tone !== "connecting" && vm.tone !== "verifying"
    readonly property bool accessBannerShown: NoticeRules.accessBannerShown(viewState, tourShowing)
    readonly property real partWidth: phone ? contentWidth - 32
                                            : Math.min(contentWidth, widthClass === "wide" ? 360 : 380)

    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true

    // The status block's height with its normal texts, from which the wide layouts place the knob.
    readonly property real statusEstimate: 28 + 8 + 1.1 * 32 * Theme.textScale + 8 + 1.4 * 15 * Theme.textScale
    // Where the knob's box starts in the page's content (scrolling not counted), once laid out.
    readonly property real knobTop: scroll.y + (phone ? pinned.y : anchored.y) + knobGroup.y + knobBox.y
    readonly property bool laidOut: (phone ? pinned : anchored).implicitHeight > 0

    // The status block and the knob group live in the column of the width class, in this order.
    function placeParts() {
        const column = phone ? pinned : anchored
        if (statusArea.parent === column) return
        statusArea.parent = column
        knobGroup.parent = column
    }
    onPhoneChanged: placeParts()
    Component.onCompleted: placeParts()

    Rectangle {
        anchors.fill: parent
        color: page.heroBehind ? "transparent" : Theme.tokens.background
    }
    HeroPicture {
        id: hero
        shown: !page.heroBehind
        anchors.left: parent.left
        anchors.right: page.phone ? parent.right : panel.left
        anchors.top: parent.top
        height: !page.phone || page.width >= 600 ? page.height
              : Math.max(0, page.laidOut ? page.knobTop + 120 : page.height - 200)
        launch: page.heroLaunch
    }

    HomeHeader {
        id: header
        visible: page.phone
        y: 8
        width: page.contentWidth - 32
        x: (page.width - width) / 2
        planChip: HomeHeaderPlanChip {
            plan: page.plan
            openCountries: page.openCountries
            backdrop: hero
            tapAction: function() { page.planTapped() }
        }
    }

    UpdateBanner {
        id: updateCard
        objectName: "home-update-card"
        visible: page.update !== null && page.update !== undefined
        width: page.phone ? page.contentWidth - 32 : page.contentWidth
        x: ((page.phone ? page.width : page.width - 380) - width) / 2
        y: page.phone ? header.y + header.height + 8 : 20
        version: visible ? (page.update.version || "") : ""
        gateLevel: page.updateGate.level || "ok"
        gateDaysLeft: page.updateGate.daysLeft || 0
    }

    Flickable {
        id: scroll
        anchors.left: parent.left
        anchors.top: updateCard.visible ? updateCard.bottom : page.phone ? header.bottom : parent.top
        anchors.topMargin: updateCard.visible ? 8 : 0
        anchors.bottom: parent.bottom
        width: page.phone ? page.width : page.width - 380
        contentHeight: page.phone ? pinned.height : anchored.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // Phone: the status block near the top, the knob group pinned to the bottom.
        BottomPinnedColumn {
            id: pinned
            visible: page.phone
            width: page.contentWidth
            x: (scroll.width - width) / 2
            height: implicitHeight
            minimumHeight: scroll.height
            Item {
                id: statusArea
                implicitHeight: badge.implicitHeight + (page.pillShown ? 4 + pill.height : 0)
                NetCheckPill {
                    id: pill
                    visible: page.pillShown
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: badge.y + badge.implicitHeight + 4
                    tapAction: function() { page.meteredInfoTapped() }
                }
                HomeStatusBadge {
                    id: badge
                    width: page.partWidth
                    anchors.horizontalCenter: parent.horizontalCenter
                    backdrop: hero
                    block: HomeRules.statusBlock(page.vm, page.viewState.triedEntryCount || 0, page.statusOverride || "")
                }
            }
            Column {
                id: knobGroup
                Item {
                    id: knobBox
                    objectName: "home-v5-toggle-slot"
                    // the knob runs from OFF to ON in every direction
                    LayoutMirroring.enabled: false
                    LayoutMirroring.childrenInherit: true
                    width: parent.width
                    height: 70
                    ConnectKnob {
                        anchors.centerIn: parent
                        width: 232
                        height: 70
                        orbState: page.vm.orbState
                        skin: HomeScreenRules.knobSkin()
                        label: page.vm.knobLabel
                        pressAction: page.vm.knobPressable ? function() { page.knobPressed() } : null
                    }
                }
                Item { width: 1; height: page.phone ? 0 : 30 }
                Item {
                    readonly property real least: page.phone ? 70 : page.widthClass === "wide" ? 30 : 32
                    width: parent.width
                    height: Math.max(least, chip.y + (page.chipShown ? chip.height : 0))
                    ProtectedTodayChip {
                        id: chip
                        visible: page.chipShown
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: page.phone ? 30 : 0
                        width: Math.min(implicitWidth, parent.width)
                        widthClass: page.widthClass
                        ticker: page.protectedMs
                        backdrop: hero
                    }
                }
                Item { width: 1; height: page.phone ? 0 : 22 }
                Item {
                    visible: page.showAccountNote
                    width: parent.width
                    height: Math.max(page.phone ? 180 : 211, note.implicitHeight)
                    Loader {
                        id: note
                        active: page.showAccountNote
                        width: page.partWidth
                        anchors.horizontalCenter: parent.horizontalCenter
                        sourceComponent: PlanUpsellNote { subscriptionActive: page.subscriptionActive }
                    }
                }
                HomeMeteredPlaceCard {
                    visible: !page.showAccountNote && page.meteredMode
                    width: page.partWidth
                    anchors.horizontalCenter: parent.horizontalCenter
                    placeName: page.vm.placeName || ""
                    tapAction: function() { page.placeTapped() }
                }
                HomePlaceCard {
                    visible: !page.showAccountNote && !page.meteredMode
                    width: page.partWidth
                    anchors.horizontalCenter: parent.horizontalCenter
                    card: page.placeCard
                    widthClass: page.widthClass
                    tapAction: function() { page.placeTapped() }
                    detailsAction: function() { page.detailsTapped() }
                }
                Item { width: 1; height: page.showAccountNote ? 0 : 16 }
                Item {
                    visible: !page.showAccountNote
                    width: parent.width
                    height: Math.max(page.phone ? 92 : 123, slotLoader.height)
                    Loader {
                        id: slotLoader
                        width: page.partWidth
                        anchors.horizontalCenter: parent.horizontalCenter
                        sourceComponent: page.slot === "meteredUsage" ? usageCard
                                       : page.slot === "meteredOut" ? outCard
                                       : page.slot === "fix" ? fixRow
                                       : page.slot === "help" ? helpRow
                                       : page.slot === "freeUnlock" ? unlockRow
                                       : page.slot === "expiring" ? expiringRow : null
                    }
                }
            }
        }
        // Wide: the knob's height comes from the status block's estimate, so the real block can
        // change without moving it.
        KnobAnchoredColumn {
            id: anchored
            visible: !page.phone
            width: page.partWidth
            x: (scroll.width - width) / 2
            height: implicitHeight
            availableHeight: scroll.height
            estimate: page.statusEstimate
        }
    }

    Component {
        id: usageCard
        HomeMeteredUsageCard { quota: page.quota; tapAction: function() { page.leaveMeteredTapped() } }
    }
    Component {
        id: outCard
        HomeMeteredOutCard {
            quota: page.quota
            topUpLabel: NoticeRules.texts.topUp
            topUpAction: page.meteredTopUpAvailable ? function() { page.topUpTapped() } : null
        }
    }
    Component { id: fixRow; HomeFixRow { tapAction: function() { page.fixTapped() } } }
    Component { id: helpRow; HomeHelpRow { tapAction: function() { page.helpTapped() } } }
    Component {
        id: unlockRow
        HomeFreeUnlockRow { lockedCountries: page.lockedCountries; tapAction: function() { page.paywallTapped() } }
    }
    Component {
        id: expiringRow
        HomeExpiringPlanRow { plan: page.plan; tapAction: function() { page.paywallTapped() } }
    }

    // Tells the first-run tip and the controller whether this page is the one in sight.
    HomeVisibilityReporter {}

    // The country panel of the wide layouts.
    Rectangle {
        id: panel
        objectName: "home-v5-panel"
        visible: !page.phone
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: page.phone ? 0 : 380
        color: Theme.tokens.barBackground
        Rectangle {
            anchors.left: parent.left
            width: 1
            height: parent.height
            color: Theme.tokens.border
        }
        Loader {
            objectName: "home-v5-panel-picker"
            active: panel.visible && page.countryPanelModel !== null
            x: 20
            y: 26
            width: parent.width - 40
            height: parent.height - 26 - 20
            sourceComponent: CountryPicker { model: page.countryPanelModel }
        }
    }

    // Over the whole page while the VPN may not be used, until the user closes it.
    Loader {
        anchors.fill: parent
        z: 20
        active: page.accessBannerShown
        sourceComponent: AccessBannerCard {
            banner: page.viewState.accessBanner || ({})
            ctaAction: function(cta) { page.accessCtaPressed(cta) }
            closeAction: function() { page.accessClosed() }
        }
    }
}
