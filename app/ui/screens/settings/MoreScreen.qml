import QtQuick
import Vornak.Ui
import Vornak.Screens

// The more tab: the account card, the notifications and support rows with their unread counts, the
// quick settings, the tour, the advanced page, the update check, the sign-out and the version
// footer (whose seventh tap flips the service diagnostics). The page only binds; the model holds
// state and actions.
Rectangle {
    id: root
    objectName: "more-screen"
    property MoreScreenModel model: MoreScreenModel { page: root }

    color: Theme.palette.background
    Component.onCompleted: model.open()
    Component.onDestruction: model.close()

    Spinner {
        objectName: "more-loading"
        visible: root.model.loading
        anchors.centerIn: parent
        color: Theme.tokens.accent
    }

    Flickable {
        id: scroller
        objectName: "more-scroll"
        visible: !root.model.loading
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(560, scroller.width) - 32
            x: (scroller.width - width) / 2
            y: 8
            spacing: 16
            LayoutMirroring.enabled: Theme.rtl
            LayoutMirroring.childrenInherit: true

            Text {
                objectName: "more-title"
                width: parent.width
                text: Texts.moreLabel
                color: Theme.tokens.primaryText
                font: Theme.heading(28)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            AccountCard {
                width: parent.width
            }
            SectionCard {
                width: parent.width
                NavigationRow {
                    objectName: "more-notifications"
                    icon: "bell"
                    title: Texts.notificationsTitle
                    chevron: true
                    action: function() { root.model.openNotifications() }
                    UnreadBadge {
                        objectName: "more-badge-notifications"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.unreadNotifications >= 1
                        count: root.model.unreadNotifications
                        size: 20
                    }
                }
                NavigationRow {
                    objectName: "more-support"
                    icon: "headset"
                    title: Texts.supportTitle
                    chevron: true
                    action: function() { root.model.openSupport() }
                    UnreadBadge {
                        objectName: "more-badge-support"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.unreadSupport >= 1
                        count: root.model.unreadSupport
                        size: 20
                    }
                }
            }
            SectionCard {
                width: parent.width
                NavigationRow {
                    objectName: "more-connect-on-launch"
                    icon: "power"
                    title: Texts.connectOnLaunchSetting
                    checkable: true
                    checked: root.model.connectOnLaunch
                    action: function() { root.model.toggleConnectOnLaunch() }
                    // Only a picture: the row takes the taps and tells the state.
                    ToggleSwitch {
                        anchors.verticalCenter: parent.verticalCenter
                        value: root.model.connectOnLaunch
                        keyboardEnabled: false
                        Accessible.ignored: true
                    }
                }
                NavigationRow {
                    objectName: "more-residence"
                    visible: !root.model.residenceLocked
                    icon: "globe"
                    minHeight: 64
                    title: Texts.residenceCountryLabel
                    subtitle: Texts.residenceExplain
                    value: root.model.residenceValue
                    chevron: true
                    action: function() { root.model.openResidence() }
                }
                NavigationRow {
                    objectName: "more-language"
                    icon: "language"
                    title: Texts.languageSetting
                    value: root.model.languageValue
                    chevron: true
                    action: function() { root.openLanguageSheet() }
                }
                NavigationRow {
                    objectName: "more-theme"
                    icon: "moon"
                    title: Texts.themeSetting
                    value: root.model.themeValue
                    chevron: true
                    action: function() { root.openThemeSheet() }
                }
            }
            SectionCard {
                width: parent.width
                NavigationRow {
                    objectName: "more-tour"
                    icon: "info"
                    title: Texts.tutorialTitle
                    chevron: true
                    action: function() { root.model.startTutorial() }
                }
                NavigationRow {
                    objectName: "more-advanced"
                    icon: "wrench"
                    minHeight: 64
                    title: Texts.advancedSettingsTitle
                    subtitle: Texts.diagContentsSummary
                    chevron: true
                    action: function() { root.model.openAdvanced() }
                }
                NavigationRow {
                    objectName: "more-update"
                    icon: "download"
                    minHeight: subtitle !== "" ? 64 : 56
                    title: Texts.updateCheckAction
                    subtitle: root.model.updateSubtitle
                    chevron: true
                    action: function() { root.model.installUpdate() }
                    DotBadge {
                        objectName: "more-update-dot"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.model.updateAvailable
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Texts.appUpdateAvailable
                    }
                }
            }
            TextActionButton {
                objectName: "more-sign-out"
                width: parent.width
                destructive: true
                label: Texts.signOutAction
                action: function() { root.model.signOut() }
            }
            PressableScale {
                id: footer
                objectName: "more-version"
                width: parent.width
                height: versionText.implicitHeight + 24
                radius: 10
                onActivated: root.model.versionTapped()
                Accessible.role: Accessible.Button
                Accessible.name: root.model.versionFooter

                Text {
                    id: versionText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 24)
                    text: root.model.versionFooter
                    color: Theme.tokens.tertiaryText
                    font: Theme.body(12)
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.model.versionTapped()
                }
            }
        }
    }

    function openLanguageSheet() { Overlays.showAppSheet(root, languageSheet) }
    function openThemeSheet() { Overlays.showAppSheet(root, themeSheet) }

    Component {
        id: languageSheet
        LanguageSheet { showSystemOption: true }
    }
    Component {
        id: themeSheet
        ThemeSheet { model: root.model }
    }
}
