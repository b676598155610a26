import QtQuick
import Vornak.Ui
import Vornak.Screens

// The routing page: the main column's sections in the model's order and the rule packs beside them
// from 880 wide, below them under that. The page only binds; the model holds state and actions.
TitledPage {
    id: root
    objectName: "routing-screen"
    title: Texts.routingTitle
    property RoutingScreenModel model: RoutingScreenModel { dialogContext: root }
    readonly property bool wide: model.twoColumns(width)
    readonly property var sections: model.sections
    // The rows follow the catalogue's language too.
    readonly property var view: { Texts.routingTitle; return model.view }

    function has(name) { return sections.indexOf(name) >= 0 }

    // Brings a pack's card to a tenth of the view's height, then gives its main button the focus.
    function reveal(pack) {
        const card = packs.cardOf(pack)
        if (!card) return
        const y = card.mapToItem(scroller.contentItem, 0, 0).y
        revealScroll.to = Math.max(0, Math.min(y - scroller.height / 10, scroller.contentHeight - scroller.height))
        revealScroll.focusAfter = card
        revealScroll.restart()
    }

    Component.onCompleted: model.open()
    Component.onDestruction: model.close()
    Connections {
        target: root.model
        function onRevealRequested(pack) { root.reveal(pack) }
    }
    NumberAnimation {
        id: revealScroll
        property Item focusAfter: null
        target: scroller
        property: "contentY"
        duration: Theme.animationsEnabled ? 300 : 0
        easing.type: Easing.OutCubic
        onFinished: {
            if (focusAfter && focusAfter.primaryButton) focusAfter.primaryButton.forceActiveFocus(Qt.OtherFocusReason)
            focusAfter = null
        }
    }

    Flickable {
        id: scroller
        objectName: "routing-scroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: content
            x: (scroller.width - width) / 2
            y: 4
            width: Math.min(1120, scroller.width - 32)
            height: root.wide ? Math.max(mainColumn.height, sideColumn.height) : sideColumn.y + sideColumn.height

            Column {
                id: mainColumn
                objectName: "routing-main-column"
                anchors.left: parent.left
                width: root.wide ? (content.width - 24) / 2 : content.width
                Item {
                    width: 1
                    height: root.view.reconnect ? 12 : 0
                }
                RoutingReconnectBar {
                    visible: !!root.view.reconnect
                    screenModel: root.model
                    info: root.view.reconnect || ({})
                }
                RoutingModeSection {
                    screenModel: root.model
                    info: root.view.mode || ({})
                }
                RoutingCategoriesSection {
                    visible: !!root.view.categories
                    screenModel: root.model
                    info: root.view.categories || ({})
                }
                RoutingServicesSection {
                    visible: !!root.view.services
                    screenModel: root.model
                    info: root.view.services || ({})
                }
                RoutingSwitchesSection {
                    screenModel: root.model
                    quic: root.view.quic || ({})
                    ads: root.view.ads || ({})
                }
                RoutingUserRulesSection {
                    screenModel: root.model
                    info: root.view.userRules || ({})
                }
                RoutingDirectDnsSection {
                    visible: root.has("directDns")
                    screenModel: root.model
                    info: root.view.dns || ({})
                }
                RoutingProgramsSection {
                    screenModel: root.model
                    info: root.view.programs || ({})
                }
                RoutingTransferSection {
                    visible: root.has("transfer")
                    screenModel: root.model
                }
            }
            Column {
                id: sideColumn
                objectName: "routing-side-column"
                anchors.right: parent.right
                y: root.wide ? 0 : mainColumn.height + 8
                width: mainColumn.width
                RoutingPacksSection {
                    id: packs
                    screenModel: root.model
                }
            }
        }
    }
}
