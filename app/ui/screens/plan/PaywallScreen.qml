import QtQuick
import Vornak.Ui
import Vornak.Screens

// The paywall: a headline over the hero photo (or under the plan badge without it), what the paid
// plan includes, the backend's plans to choose from and the button that continues to the chosen
// plan's payment page in the browser. Escape and the close button leave it.
Rectangle {
    id: page
    objectName: "paywall-screen"
    property PaywallModel paywall: PaywallModel {}
    // The system's insets; none on the desktop.
    property real topInset: 0
    property real bottomInset: 0
    readonly property bool photo: paywall.photo
    readonly property real photoHeight: paywall.photoHeight(height, topInset, bottomInset)

    color: Theme.palette.background
    focus: true
    Keys.onEscapePressed: paywall.close()

    HeroPicture {
        objectName: "vn-paywall-photo"
        visible: page.photo
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: page.photoHeight
    }

    Flickable {
        id: scroller
        objectName: "paywall-scroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(scroller.width - 40, 480)
            x: (scroller.width - width) / 2

            Item { width: 1; height: page.topInset + 3 }
            Item {
                width: parent.width
                height: 44
                PressableScale {
                    id: close
                    objectName: "vn-paywall-close"
                    anchors.left: parent.left
                    width: 44
                    height: 44
                    radius: 12
                    circle: true
                    onActivated: page.paywall.close()
                    Accessible.role: Accessible.Button
                    Accessible.name: Texts.closeButton
                    Rectangle {
                        anchors.centerIn: parent
                        width: 40
                        height: 40
                        radius: 20
                        color: Theme.alpha(Theme.tokens.surfaceRaised, 0.72)
                        border.width: 1
                        border.color: Theme.alpha(Theme.tokens.border, 0.6)
                        Icon { anchors.centerIn: parent; name: "close"; size: 18; color: Theme.tokens.primaryText }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.paywall.close()
                    }
                }
            }
            // Over the photo the headline reaches into its lower part; without it, the plan badge.
            Item { width: 1; height: page.photo ? page.paywall.headlineGap(page.photoHeight, page.topInset) : 18 }
            Rectangle {
                objectName: "vn-paywall-badge"
                anchors.left: parent.left
                visible: !page.photo
                width: 64
                height: 64
                radius: 32
                color: Theme.tokens.accentSoft
                Icon { anchors.centerIn: parent; name: "crown"; size: 30; color: Theme.tokens.accentText }
            }
            Item { width: 1; height: 24; visible: !page.photo }
            ShadowedText {
                objectName: "vn-paywall-headline"
                shadowed: page.photo
                width: parent.width
                text: Texts.paywallHeadline
                color: Theme.tokens.primaryText
                font: Theme.heading(28)
                lineHeight: 1.18
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item { width: 1; height: 24 }
            Column {
                width: parent.width
                spacing: 14
                PaywallFeatureLine { objectName: "vn-paywall-countries"; text: page.paywall.countriesLine }
                PaywallFeatureLine { objectName: "vn-paywall-devices"; text: page.paywall.devicesLine }
                PaywallFeatureLine { text: Texts.noBrowsingHistory }
            }
            Item { width: 1; height: 20; visible: page.paywall.activeChip !== "" }
            StatusChip {
                objectName: "vn-paywall-active"
                anchors.left: parent.left
                visible: page.paywall.activeChip !== ""
                width: Math.min(implicitWidth, parent.width)
                tone: "ok"
                icon: "check"
                text: page.paywall.activeChip
            }
            Item { width: 1; height: 40 }
            Column {
                objectName: "vn-paywall-options"
                width: parent.width
                spacing: 12
                Repeater {
                    model: page.paywall.options
                    PaywallPlanCard {
                        required property var modelData
                        width: column.width
                        option: modelData
                        selected: modelData.code === page.paywall.currentCode
                        action: function() { page.paywall.choose(modelData.code) }
                    }
                }
            }
            Item { width: 1; height: 28 }
            Text {
                width: parent.width
                text: Texts.manageOnWebsiteNotice
                color: Theme.tokens.secondaryText
                font: Theme.body(13)
                lineHeight: 1.35
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Item { width: 1; height: 16 }
            PrimaryButton {
                objectName: "vn-paywall-continue"
                width: parent.width
                label: Texts.continueButton
                action: function() { page.paywall.continueToPayment() }
            }
            Item { width: 1; height: 4 }
            Flow {
                id: footer
                width: parent.width
                spacing: 6
                // Centred as one wrapping line.
                leftPadding: Math.max(0, (width - paid.implicitWidth - dot.implicitWidth - privacy.width - 2 * spacing) / 2)
                Text {
                    id: paid
                    height: 44
                    verticalAlignment: Text.AlignVCenter
                    text: Texts.paidOnWebsite
                    color: Theme.tokens.secondaryText
                    font: Theme.body(12)
                }
                Text {
                    id: dot
                    height: 44
                    verticalAlignment: Text.AlignVCenter
                    text: "·"
                    color: Theme.tokens.secondaryText
                    font: Theme.body(12)
                }
                PressableScale {
                    id: privacy
                    objectName: "vn-paywall-privacy"
                    width: privacyText.implicitWidth + 8
                    height: 44
                    radius: 8
                    onActivated: page.paywall.openPrivacy()
                    Accessible.role: Accessible.Link
                    Accessible.name: Texts.privacyLink
                    Text {
                        id: privacyText
                        anchors.centerIn: parent
                        text: Texts.privacyLink
                        color: Theme.tokens.secondaryText
                        font.family: Theme.body(12).family
                        font.pixelSize: Theme.body(12).pixelSize
                        font.underline: true
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.paywall.openPrivacy()
                    }
                }
            }
            Item { width: 1; height: page.bottomInset + 16 }
        }
    }
}
