import QtQuick
import Vornak.Ui
import Vornak.Screens

// The desktop start-up page: start at login and start hidden. The page only binds; the model holds
// the state holder, the row rules and the toast.
TitledPage {
    id: root
    objectName: "desktop-settings-screen"
    property DesktopSettingsModel model: DesktopSettingsModel { toastContext: root }
    title: model.pageTitle

    Component.onCompleted: model.open()
    Component.onDestruction: model.close()

    SettingsBody {
        objectName: "desktop-settings-body"
        SettingsGroup {
            objectName: "desktop-startup-section"
            caption: root.model.sectionTitle
            SwitchRow {
                objectName: "desktop-launch-at-login"
                icon: "power"
                title: root.model.launchAtLoginTitle
                subtitle: root.model.launchAtLoginSubtitle
                value: root.model.launchAtLoginOn
                changeAction: root.model.launchAtLoginEnabled ? function(v) { root.model.tapLaunchAtLogin() } : null
            }
            SwitchRow {
                objectName: "desktop-start-hidden"
                icon: "eye-off"
                title: root.model.startHiddenTitle
                subtitle: root.model.startHiddenSubtitle
                value: root.model.startHidden
                changeAction: root.model.startHiddenEnabled ? function(v) { root.model.tapStartHidden() } : null
            }
        }
    }
}
