import QtQuick
import Vornak.Ui

// Every shared control on one page, with texts from the fixture's "texts" service.
Flickable {
    id: page
    readonly property var t: Services.texts || ({})
    contentHeight: column.implicitHeight + 40
    clip: true

    Column {
        id: column
        x: 20
        y: 2
        width: page.width - 40
        spacing: 6

        SectionTitle { text: page.t.buttons || "" }
        PrimaryButton {
            id: primary
            width: parent.width
            label: page.t.connect || ""
            action: function() {}
            Component.onCompleted: forceActiveFocus(Qt.TabFocusReason)
        }
        Row {
            width: parent.width
            spacing: 12
            PrimaryButton {
                width: (parent.width - 12) / 2
                label: page.t.connect || ""
                busy: true
                action: function() {}
            }
            SecondaryButton {
                width: (parent.width - 12) / 2
                label: page.t.loading || ""
                loadingWithLabel: true
                action: function() {}
            }
        }
        SecondaryButton {
            width: parent.width
            icon: "globe"
            label: page.t.secondary || ""
            action: function() {}
        }
        Row {
            spacing: 8
            CompactButton { label: page.t.compact || ""; action: function() {} }
            TextActionButton { label: page.t.textAction || ""; icon: "info"; action: function() {} }
            TextActionButton { label: page.t.destructive || ""; destructive: true; action: function() {} }
        }

        SectionTitle { text: page.t.inputs || "" }
        TextInputField {
            width: parent.width
            icon: "mail"
            hint: page.t.email || ""
            text: page.t.emailValue || ""
            keyboardKind: "email"
        }
        TextInputField {
            width: parent.width
            icon: "lock"
            hint: page.t.password || ""
            text: "secret12"
            obscure: true
        }

        SectionTitle { text: page.t.chips || "" }
        Flow {
            width: parent.width
            spacing: 8
            StatusChip { text: page.t.chipNeutral || ""; tone: "neutral" }
            StatusChip { text: page.t.chipOk || ""; tone: "ok"; icon: "shield" }
            StatusChip { text: page.t.chipWarn || ""; tone: "warn" }
            StatusChip { text: page.t.chipPro || ""; tone: "pro" }
            StatusChip { text: page.t.chipSelected || ""; tone: "selected" }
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

        SectionTitle { text: page.t.rows || "" }
        SectionCard {
            NavigationRow {
                icon: "globe"
                title: page.t.rowCountry || ""
                value: page.t.rowCountryValue || ""
                chevron: true
                action: function() {}
            }
            SettingsRow {
                icon: "bell"
                title: page.t.rowNotifications || ""
                subtitle: page.t.rowNotificationsSub || ""
                ToggleSwitch { value: true }
            }
            NavigationRow {
                icon: "shield"
                title: page.t.rowProtocol || ""
                subtitle: page.t.rowProtocolSub || ""
            }
        }
    }
}
