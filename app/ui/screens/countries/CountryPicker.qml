import QtQuick
import Vornak.Ui
import Vornak.Screens

// The country list in its three places (the countries tab, the home's sheet and its side panel):
// a title, the search field, the sections of the picker's model with pull-to-refresh, and the
// bottom block (check all countries, or the paywall on the free plan), hidden while an on-screen
// keyboard is up. Every rule and every action is the model's.
FocusScope {
    id: root
    objectName: "country-picker"
    property var model: null
    // The height of an on-screen keyboard over the window; the bottom block steps aside for it.
    property real keyboardInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
    readonly property string variant: model ? model.variant : "tab"
    readonly property bool bottomShown: keyboardInset <= 0
    readonly property var easeOutCubic: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0]

    // Brings `row` into view at 0.35 of the list's height.
    function scrollToRow(row, animated) {
        if (row < 0 || row >= list.count) return
        const before = list.contentY
        list.positionViewAtIndex(row, ListView.Beginning)
        const top = list.originY
        const bottom = Math.max(top, list.originY + list.contentHeight - list.height)
        const target = Math.max(top, Math.min(bottom, list.contentY - list.height * 0.35))
        scrollAnimation.stop()
        if (animated) {
            list.contentY = before
            scrollAnimation.to = target
            scrollAnimation.start()
        } else {
            list.contentY = target
        }
    }

    onModelChanged: if (model) model.viewReady()
    Component.onCompleted: if (model) model.viewReady()
    Connections {
        target: root.model
        function onScrollRequested(row, reveal) {
            Qt.callLater(function() { root.scrollToRow(row, reveal && Theme.animationsEnabled) })
        }
        function onQueryChanged() {
            if (search.text !== root.model.query) search.text = root.model.query
        }
    }

    Text {
        id: title
        objectName: "country-picker-title"
        visible: root.variant !== "sheet" && text !== ""
        width: parent.width
        text: root.model ? root.model.title : ""
        font: Theme.heading(root.variant === "tab" ? 28 : 22)
        color: Theme.tokens.primaryText
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    TextInputField {
        id: search
        objectName: "country-picker-search"
        anchors.top: parent.top
        anchors.topMargin: title.visible ? title.implicitHeight + 14 : 0
        width: parent.width
        icon: "search"
        hint: Texts.findCountryHint
        inputAction: "search"
        focus: true
        input.onTextChanged: if (root.model && root.model.query !== search.text) root.model.query = search.text
    }
    Spinner {
        objectName: "country-picker-refreshing"
        visible: root.model ? root.model.refreshing : false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: search.bottom
        anchors.topMargin: 10
        size: 22
        z: 2
    }
    ListView {
        id: list
        objectName: "country-picker-list"
        anchors.top: search.bottom
        anchors.topMargin: 8
        anchors.bottom: bottomBlock.visible ? bottomBlock.top : parent.bottom
        anchors.bottomMargin: bottomBlock.visible ? 10 : 0
        width: parent.width
        clip: true
        model: root.model ? root.model.rows : null
        boundsBehavior: Flickable.DragOverBounds
        cacheBuffer: 400
        reuseItems: false
        // A pull counts only when it starts at the top edge.
        property bool pullFromTop: false
        onDragStarted: pullFromTop = atYBeginning
        onDragEnded: {
            if (pullFromTop && contentY < originY - 64 && root.model) root.model.pullRefresh()
            pullFromTop = false
        }
        NumberAnimation {
            id: scrollAnimation
            target: list
            property: "contentY"
            duration: 250
            easing.type: Easing.BezierSpline
            easing.bezierCurve: root.easeOutCubic
        }

        delegate: Item {
            id: entry
            required property int index
            required property string kind
            required property string headerText
            required property bool firstHeader
            required property string title
            required property string subtitle
            required property string code
            required property string initials
            required property bool isAuto
            required property bool lockedOnly
            required property string planLabel
            required property bool freeSection
            required property bool current
            required property string dot
            required property string label
            required property bool details
            required property string detailsLabel
            width: ListView.view.width
            height: kind === "header" ? header.height
                  : kind === "metered" ? metered.height
                  : kind === "empty" ? note.height
                  : row.height + 2

            Text {
                id: header
                visible: entry.kind === "header"
                width: parent.width
                height: visible ? implicitHeight + 8 : 0
                topPadding: entry.firstHeader ? 4 : 20
                leftPadding: 12
                text: entry.headerText
                font: Theme.heading(11, 2)
                color: Theme.tokens.tertiaryText
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
                Accessible.name: entry.headerText
            }
            Item {
                id: row
                visible: entry.kind === "country" || entry.kind === "auto"
                width: parent.width
                height: visible ? Math.max(56, countryRow.implicitHeight) : 0
                CountryRow {
                    id: countryRow
                    objectName: "country-row-" + entry.index
                    anchors.left: parent.left
                    anchors.right: detailsButton.visible ? detailsButton.left : parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    title: entry.title
                    subtitle: entry.subtitle
                    code: entry.code
                    initials: entry.initials
                    isAuto: entry.isAuto
                    lockedOnly: entry.lockedOnly
                    planLabel: entry.planLabel
                    freeSection: entry.freeSection
                    current: entry.current
                    dot: entry.dot
                    label: entry.label
                    tapAction: function() { root.model.tapRow(entry.index) }
                }
                CountryDetailsButton {
                    id: detailsButton
                    objectName: "country-details-" + entry.index
                    visible: entry.details
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: entry.detailsLabel
                    action: function() { root.model.tapDetails(entry.index) }
                }
            }
            Item {
                id: metered
                visible: entry.kind === "metered"
                width: parent.width
                height: visible && section.visible ? section.implicitHeight + 8 : 0
                MeteredSection {
                    id: section
                    width: parent.width
                    quota: root.model ? root.model.metered.quota || ({}) : ({})
                    showMeteredTab: root.model ? root.model.metered.showMeteredTab === true : false
                    anyLimitEntry: root.model ? root.model.metered.anyLimitEntry === true : false
                    modeOn: root.model ? root.model.metered.modeOn === true : false
                    enterAction: function() { root.model.enterMetered() }
                    pickedAction: function() { root.model.meteredPicked() }
                    topUpAction: function() { root.model.openTopUp() }
                    infoAction: function() { root.model.openMeteredInfo() }
                }
            }
            Loader {
                id: note
                active: entry.kind === "empty"
                width: parent.width
                height: active && item ? item.implicitHeight : 0
                sourceComponent: PlanUpsellNote {
                    subscriptionActive: root.model ? root.model.subscriptionActive : true
                }
            }
        }
    }

    Column {
        id: bottomBlock
        objectName: "country-picker-bottom"
        visible: root.bottomShown
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: 8
        PrimaryButton {
            objectName: "country-picker-paywall"
            visible: root.model ? root.model.planFree : false
            width: parent.width
            label: Texts.openAllCountriesAction
            action: function() { root.model.openPaywall() }
        }
        Text {
            visible: root.model ? root.model.planFree : false
            width: parent.width
            text: Texts.allCountriesInPaidPlan
            font: Theme.body(12)
            color: Theme.tokens.tertiaryText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
        SecondaryButton {
            objectName: "country-picker-check"
            visible: root.model ? !root.model.planFree : false
            width: parent.width
            icon: "refresh"
            label: root.model && root.model.pinging ? Texts.checkingProgress : Texts.checkAllCountriesAction
            loadingWithLabel: root.model ? root.model.pinging : false
            action: function() { root.model.checkAll() }
        }
    }
}
