import QtQuick
import Vornak.Ui
import Vornak.Screens

// One account page in the app frame, from the fixture's "accountPage" service: {screen: "account" |
// "cards" | "devices" | "rename" | "referralSheet" | "tv" | "paramsError" | "routerError",
// tvAction: "approve" | "deny", code, tvPushed}. The pages' data comes from the fixture's
// "account" member.
RootFrame {
    id: frame
    readonly property var setup: Services.accountPage || ({})
    page: Loader {
        id: loader
        sourceComponent: ({
            account: accountPage, cards: cardsPage, devices: devicesPage, rename: devicesPage,
            referralSheet: cardsPage, tv: tvPage, paramsError: paramsErrorPage, routerError: routerErrorPage
        })[frame.setup.screen || "account"]
    }
    Component { id: accountPage; AccountScreen {} }
    Component { id: devicesPage; DevicesScreen {} }
    Component {
        id: tvPage
        TvConfirmScreen {
            id: tvScreen
            code: frame.setup.code || "ABC123"
            onPhaseChanged: {
                if (tvScreen.phase !== "ready" || !frame.setup.tvAction) return
                // Acted on after this change is told: acting inside it changes the phase again.
                Qt.callLater(function() {
                    if (frame.setup.tvAction === "approve") tvScreen.tv.approve()
                    else tvScreen.tv.deny()
                })
            }
        }
    }
    Component { id: paramsErrorPage; RouteParamsErrorPage { expected: "AppUpdateDialogParams" } }
    Component { id: routerErrorPage; RouterErrorPage { error: "no route for /nowhere" } }
    Component {
        id: cardsPage
        Rectangle {
            color: Theme.palette.background
            Flickable {
                anchors.fill: parent
                contentHeight: column.implicitHeight + 40
                Column {
                    id: column
                    x: 16
                    y: 16
                    width: Math.min(parent.width - 32, 560)
                    spacing: 16
                    AccountCard { width: parent.width }
                    ReferralCard { width: parent.width }
                    ReferralCard { width: parent.width; compact: true }
                    ReferralCard { width: parent.width; emphasised: true }
                }
            }
        }
    }
    Component {
        id: referralSheet
        ReferralSheet {
            id: codeSheet
            Component.onCompleted: {
                codeSheet.sheet.text = frame.setup.code || "FRIEND42"
                codeSheet.sheet.apply()
            }
        }
    }
    Timer {
        interval: 50
        running: frame.setup.screen === "rename" || frame.setup.screen === "referralSheet"
        onTriggered: {
            if (frame.setup.screen === "referralSheet") {
                Overlays.showRoundedSheet(frame.page, referralSheet)
                return
            }
            const screen = loader.item
            const rows = screen.devices.rows
            if (rows.length > 1) screen.devices.rename(rows[1].id, screen)
        }
    }
}
