import QtQuick
import Vornak.Ui
import Vornak.Screens

// The home page with "home": {"viewState", "appState", "plan" (a subscription), "openCountries",
// "protectedMs", and for the notices "update", "updateGate", "showAccountNote", "subscriptionActive",
// "quota", "meteredQuotaOut", "meteredTopUpAvailable"}; with "shell" it stands inside the main shell
// (as the gallery of the shell reads it).
Item {
    id: page
    readonly property var h: Services.home || ({})
    readonly property var s: Services.shell

    Component {
        id: home
        HomeScreen {
            viewState: page.h.viewState || ({})
            appState: page.h.appState || ({})
            plan: HomeRules.planStatus(page.h.plan || {})
            openCountries: page.h.openCountries || 1
            protectedMs: page.h.protectedMs || 0
            heroLaunch: Services.heroLaunch || 0
            update: page.h.update || null
            updateGate: page.h.updateGate || ({})
            showAccountNote: page.h.showAccountNote || false
            subscriptionActive: page.h.subscriptionActive !== false
            quota: page.h.quota || ({})
            meteredQuotaOut: page.h.meteredQuotaOut || false
            meteredTopUpAvailable: page.h.meteredTopUpAvailable || false
            countryPanelModel: countryListModel
        }
    }
    Loader {
        anchors.fill: parent
        active: page.s === undefined
        sourceComponent: home
    }
    Loader {
        anchors.fill: parent
        active: page.s !== undefined
        sourceComponent: MainShell {
            id: shell
            currentTab: 0
            unreadNotifications: page.s.unreadNotifications || 0
            unreadSupport: page.s.unreadSupport || 0
            update: page.s.update !== undefined ? page.s.update : null
            session: page.s.session || ({})
            email: page.s.email || ""
            heroLaunch: Services.heroLaunch || 0
            Loader {
                anchors.fill: parent
                sourceComponent: HomeScreen {
                    heroBehind: shell.heroBehind
                    viewState: page.h.viewState || ({})
                    appState: page.h.appState || ({})
                    plan: HomeRules.planStatus(page.h.plan || {})
                    openCountries: page.h.openCountries || 1
                    protectedMs: page.h.protectedMs || 0
                }
            }
        }
    }
}
