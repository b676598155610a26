import QtQuick
import Vornak.Ui
import Vornak.Screens

// The plan tab: the plan at a glance in its status card, then the board notice, the mobile network
// slot (metered layout), the referral card and, outside the metered layout, the rows to the device
// list and to what the paid plan includes. Rebuilt whenever the session or the locked list change.
Rectangle {
    id: page
    objectName: "plan-screen"
    property PlanScreenModel plan: PlanScreenModel {}
    readonly property bool metered: plan.metered
    readonly property bool hasBoard: (plan.board.title || plan.board.body || plan.board.buttonText || "") !== ""

    color: Theme.palette.background

    Flickable {
        id: scroller
        objectName: "plan-scroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(scroller.width - 32, 520)
            x: (scroller.width - width) / 2
            y: 20

            Text {
                objectName: "vn-plan-heading"
                width: parent.width
                text: Texts.planLabel
                color: Theme.tokens.primaryText
                font: Theme.heading(28)
                lineHeight: 1.2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
            }
            Item { width: 1; height: page.metered ? 10 : 18 }
            PlanStatusCard {
                width: parent.width
                plan: page.plan
                metered: page.metered
            }
            Item { width: 1; height: page.metered ? 8 : 16; visible: page.hasBoard }
            NewsBoardCard {
                visible: page.hasBoard
                width: parent.width
                board: page.plan.board
            }
            PlanMeteredSlot {
                width: parent.width
                gap: 8
                quota: page.plan.quota
                showMeteredTab: page.metered
                topUpAvailable: page.plan.topUpAvailable
                offer: page.plan.offer === undefined ? null : page.plan.offer
                infoAction: function() { page.plan.openMeteredInfo(page) }
                topUpAction: function() { page.plan.openTopUp() }
            }
            Item { width: 1; height: page.metered ? 8 : 16; visible: page.plan.referralShown }
            ReferralCard {
                visible: page.plan.referralShown
                width: parent.width
                emphasised: page.plan.referralEmphasised
                compact: page.metered
            }
            Item { width: 1; height: 16; visible: !page.metered }
            SectionCard {
                visible: !page.metered
                width: parent.width
                NavigationRow {
                    objectName: "vn-plan-devices"
                    icon: "devices"
                    title: Texts.devicesTitle
                    subtitle: page.plan.devicesSubtitle
                    chevron: true
                    action: function() { page.plan.openDevices() }
                }
                NavigationRow {
                    objectName: "vn-plan-whats-included"
                    icon: "crown"
                    title: Texts.supportTopicWhatsInPro
                    chevron: true
                    action: function() { page.plan.openPaywall() }
                }
            }
        }
    }
}
