import QtQuick
import Vornak.Ui
import Vornak.Screens

// The guided check of a mobile network: turn the VPN and Wi-Fi off, open the search site, answer
// whether it opened. The model holds the step and does every press.
Rectangle {
    id: page
    objectName: "NetCheckScreen"
    property var model: null
    readonly property string step: model ? model.step : "steps"
    color: Theme.tokens.background
    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true

    Item {
        id: column
        width: Math.min(page.width - 40, 460)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 12
        anchors.bottomMargin: 16

        PressableScale {
            id: back
            objectName: "net-check-back"
            // At the start of the line: on the right in right-to-left layouts.
            anchors.left: parent.left
            anchors.top: parent.top
            width: 44
            height: 44
            circle: true
            onActivated: page.model.back()
            Keys.onEscapePressed: event => { page.model.back(); event.accepted = true }
            Accessible.role: Accessible.Button
            Accessible.name: Texts.backButton
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: Theme.tokens.fillSubtle
                border.color: Theme.tokens.border
                Icon {
                    anchors.centerIn: parent
                    name: Theme.rtl ? "chevron-forward" : "chevron-back"
                    size: 22
                    color: Theme.tokens.primaryText
                }
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.model.back() }
        }
        Loader {
            id: view
            anchors.top: back.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            width: parent.width
            focus: true
            sourceComponent: page.step === "ok" ? okView : page.step === "limited" ? limitedView : stepsView
        }
    }
    // Escape anywhere on the page is the system's back.
    Keys.onEscapePressed: event => { page.model.back(); event.accepted = true }

    Component {
        id: stepsView
        FocusScope {
            objectName: "net-check-steps"
            Flickable {
                anchors.top: parent.top
                anchors.bottom: answers.top
                anchors.bottomMargin: 12
                width: parent.width
                clip: true
                contentHeight: stepsColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: stepsColumn
                    width: parent.width
                    spacing: 10
                    Text {
                        width: parent.width
                        text: Texts.netCheckTitle
                        font: Theme.heading(28)
                        lineHeight: 1.15
                        color: Theme.tokens.primaryText
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        text: Texts.netCheckIntro
                        font: Theme.body(15)
                        lineHeight: 1.4
                        color: Theme.tokens.secondaryText
                        wrapMode: Text.Wrap
                    }
                    Item { width: 1; height: 4 }
                    NetCheckStepCard {
                        width: parent.width
                        number: 1; icon: "shield-off"
                        title: Texts.netCheckTurnOffVpn; text: Texts.netCheckTurnOffVpnHint
                    }
                    NetCheckStepCard {
                        width: parent.width
                        number: 2; icon: "wifi-off"
                        title: Texts.netCheckTurnOffWifi; text: Texts.netCheckOnlyMobileData
                    }
                    NetCheckStepCard {
                        width: parent.width
                        number: 3; icon: "globe"
                        title: Texts.netCheckOpenSiteStep; text: Texts.netCheckOpenSiteHint
                        actionLabel: Texts.netCheckOpenSiteButton
                        actionName: "net-check-open-google"
                        action: function() { page.model.openGoogle() }
                    }
                }
            }
            Column {
                id: answers
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 12
                Text {
                    width: parent.width
                    text: Texts.netCheckDidSiteOpen
                    font: Theme.body(17, 600)
                    color: Theme.tokens.primaryText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Row {
                    width: parent.width
                    spacing: 12
                    NetCheckAnswerButton {
                        objectName: "net-check-opened"
                        width: (parent.width - 12) / 2
                        focus: true
                        icon: "check"; iconColor: Theme.tokens.success
                        label: Texts.netCheckItOpened
                        action: function() { page.model.recordAnswer(true) }
                    }
                    NetCheckAnswerButton {
                        objectName: "net-check-not-opened"
                        width: (parent.width - 12) / 2
                        icon: "close"; iconColor: Theme.tokens.danger
                        label: Texts.netCheckItDidNotOpen
                        action: function() { page.model.recordAnswer(false) }
                    }
                }
                Text {
                    width: parent.width
                    text: Texts.netCheckWifiBackLater
                    font: Theme.body(12)
                    color: Theme.tokens.tertiaryText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Component {
        id: okView
        FocusScope {
            objectName: "net-check-ok"
            Flickable {
                anchors.top: parent.top
                anchors.bottom: understood.top
                anchors.bottomMargin: 12
                width: parent.width
                clip: true
                contentHeight: okColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: okColumn
                    width: parent.width
                    spacing: 14
                    NetCheckVerdict {
                        width: parent.width
                        icon: "check"; tone: "ok"
                        title: Texts.noRestrictionsFound
                        text: Texts.networkCheckGoogleOpened
                    }
                    Rectangle {
                        width: parent.width
                        height: okNote.implicitHeight + 28
                        radius: 16
                        color: Theme.tokens.surface
                        border.color: Theme.tokens.border
                        NetCheckAlertRow {
                            id: okNote
                            x: 14; y: 14
                            width: parent.width - 28
                            text: Texts.restrictionsNotAlwaysOn
                            size: 14
                        }
                    }
                }
            }
            PrimaryButton {
                id: understood
                objectName: "net-check-understood"
                anchors.bottom: parent.bottom
                width: parent.width
                focus: true
                label: Texts.gotIt
                action: function() { page.model.markDone() }
            }
        }
    }

    Component {
        id: limitedView
        FocusScope {
            objectName: "net-check-limited"
            Flickable {
                anchors.top: parent.top
                anchors.bottom: limitedButtons.top
                anchors.bottomMargin: 12
                width: parent.width
                clip: true
                contentHeight: limitedColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: limitedColumn
                    width: parent.width
                    spacing: 14
                    NetCheckVerdict {
                        width: parent.width
                        icon: "warning"; tone: "warn"
                        title: Texts.netCheckCarrierRestricts
                        text: Texts.carrierWhitelistNow
                    }
                    TextActionButton {
                        objectName: "net-check-what-is-this"
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: Texts.netCheckWhatIsThis
                        action: function() { page.model.whatIsThis() }
                    }
                    MeteredQuotaCard {
                        width: parent.width
                        quota: page.model ? page.model.quota : ({})
                        extraLine: true
                    }
                    NetCheckAlertRow {
                        width: parent.width
                        text: Texts.nothingOpensCheckBalance
                        size: 13
                    }
                }
            }
            Column {
                id: limitedButtons
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 8
                PrimaryButton {
                    objectName: page.model && page.model.quotaExhausted ? "net-check-buy" : "net-check-enable"
                    width: parent.width
                    focus: true
                    busy: page.model ? page.model.busy : false
                    label: page.model && page.model.quotaExhausted ? Texts.topUpAndTurnOn : Texts.mobileModeTurnOnAction
                    action: page.model && page.model.quotaExhausted ? function() { page.model.topUp() }
                                                                     : function() { page.model.enableMetered() }
                }
                SecondaryButton {
                    objectName: "net-check-not-now"
                    width: parent.width
                    label: Texts.notNow
                    action: function() { page.model.notNow() }
                }
            }
        }
    }
}
