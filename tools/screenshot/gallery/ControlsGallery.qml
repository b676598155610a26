import QtQuick
import Vornak.Ui

// Every shared control on one page, labelled with the catalogue's texts of the fixture's language
// (the texts real screens give these controls), so each locale shows its own lengths and script.
Flickable {
    id: page
    contentHeight: column.implicitHeight + 40
    clip: true

    Column {
        id: column
        x: 20
        y: 2
        width: page.width - 40
        spacing: 6

        SectionTitle { text: Texts.accountTitle }
        PrimaryButton {
            id: primary
            width: parent.width
            label: Texts.signInButton
            action: function() {}
            Component.onCompleted: forceActiveFocus(Qt.TabFocusReason)
        }
        Row {
            width: parent.width
            spacing: 12
            PrimaryButton {
                width: (parent.width - 12) / 2
                label: Texts.signInButton
                busy: true
                action: function() {}
            }
            SecondaryButton {
                width: (parent.width - 12) / 2
                label: Texts.statusConnecting
                loadingWithLabel: true
                action: function() {}
            }
        }
        SecondaryButton {
            width: parent.width
            icon: "globe"
            label: Texts.anotherServerSameCountry
            action: function() {}
        }
        Row {
            spacing: 8
            CompactButton { label: Texts.topUpAction; action: function() {} }
            TextActionButton { label: Texts.detailsButton; icon: "info"; action: function() {} }
            TextActionButton { label: Texts.signOutAction; destructive: true; action: function() {} }
        }

        SectionTitle { text: Texts.connectionSection }
        TextInputField {
            width: parent.width
            icon: "mail"
            hint: Texts.emailLabel
            text: "anna@example.com"
            keyboardKind: "email"
        }
        TextInputField {
            width: parent.width
            icon: "lock"
            hint: Texts.passwordLabel
            text: "secret12"
            obscure: true
        }

        SectionTitle { text: Texts.languageSetting }
        Flow {
            width: parent.width
            spacing: 8
            StatusChip { text: Texts.autoLabel; tone: "neutral" }
            StatusChip { text: Texts.protectedStatus; tone: "ok"; icon: "shield" }
            StatusChip { text: Texts.planEndingBadge; tone: "warn" }
            StatusChip { text: Texts.proBadge; tone: "pro" }
            StatusChip { text: Texts.bestBadge; tone: "selected" }
        }
        Grid {
            width: parent.width
            columns: 2
            columnSpacing: 16
            rowSpacing: 8
            ProgressBar { width: (parent.width - 16) / 2; value: 0.62; tone: "accent" }
            ProgressBar { width: (parent.width - 16) / 2; value: 0.35; tone: "success" }
            ProgressBar { width: (parent.width - 16) / 2; value: 0.85; tone: "warning" }
            ProgressBar { width: (parent.width - 16) / 2; value: 1.5; tone: "danger" }
        }
        Row {
            spacing: 12
            FlagBadge { code: " de "; size: 40 }
            FlagBadge { code: "nl"; size: 40; automatic: true }
            FlagBadge { code: "jp"; size: 40 }
            FlagBadge { code: ""; size: 40; automatic: true }
            FlagBadge { code: "DEU"; size: 40 }
            Item { width: 4; height: 1 }
            ToggleSwitch { anchors.verticalCenter: parent.verticalCenter; value: true }
            ToggleSwitch { anchors.verticalCenter: parent.verticalCenter; value: false }
        }

        SectionTitle { text: Texts.notificationsTitle }
        SectionCard {
            NavigationRow {
                icon: "globe"
                title: Texts.countryLabel
                value: Texts.fastestRightNow
                chevron: true
                action: function() {}
            }
            SettingsRow {
                icon: "bell"
                title: Texts.connectOnLaunchSetting
                subtitle: Texts.notificationsOffConsequence
                ToggleSwitch { value: true }
            }
            NavigationRow {
                icon: "shield"
                title: Texts.protocolLabel
                subtitle: Texts.autoLabel
            }
        }
    }
}
