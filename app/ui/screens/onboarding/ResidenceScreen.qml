import QtQuick
import QtQuick.Controls
import Vornak.Ui
import Vornak.Screens

// Where the user lives now: a tap on a country saves it at once. Opened after sign-in as the only
// page, or pushed from the settings (back button, no note).
Item {
    id: root
    objectName: "residence-screen"
    property bool pushed: false
    // The on-screen keyboard's height; none on this platform's desktop.
    property real keyboardInset: 0
    property ResidenceScreenState page: ResidenceScreenState {
        canPop: root.pushed
        query: search.text
        onToastRequested: message => Overlays.showToast(root, message)
    }
    Component.onCompleted: page.start()

    Rectangle {
        anchors.fill: parent
        color: Theme.tokens.background
    }

    // The list.
    Item {
        anchors.fill: parent
        visible: !root.page.saving

        Row {
            id: header
            height: 44
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.leftMargin: root.pushed ? 8 : 20
            spacing: 10
            PageBackButton {
                objectName: "residence-back"
                visible: root.pushed
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/vornak/assets/vornak-icon.png"
                width: 32
                height: 32
                sourceSize: Qt.size(64, 64)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "VORNAK"
                font: Theme.heading(15, 3)
                color: Theme.tokens.primaryText
                elide: Text.ElideRight
            }
        }

        // The search header stays at the top while the rows scroll under it.
        Rectangle {
            id: searchBar
            // Before the list in the focus chain (reading order), above it on screen.
            z: 2
            width: list.width
            x: list.x
            height: 78
            y: Math.max(list.y, list.y + searchSlot.y - list.contentY)
            color: Theme.tokens.background
            Rectangle {
                id: field
                objectName: "residence-search"
                x: 20
                width: parent.width - 40
                height: 48
                anchors.verticalCenter: parent.verticalCenter
                radius: 14
                color: Theme.tokens.fillSubtle
                border.color: search.activeFocus ? Theme.tokens.accentEdge : Theme.tokens.border
                border.width: search.activeFocus ? 2 : 1
                Icon {
                    id: searchIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: "globe"
                    size: 18
                    color: Theme.tokens.tertiaryText
                }
                TextInput {
                    id: search
                    objectName: "residence-search-input"
                    anchors.left: searchIcon.right
                    anchors.leftMargin: 10
                    anchors.right: clear.visible ? clear.left : parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    font: Theme.body(16)
                    color: Theme.tokens.primaryText
                    clip: true
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: Texts.findCountryHint
                    Accessible.searchEdit: true
                    Text {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: search.text === ""
                        text: Texts.findCountryHint
                        font: search.font
                        color: Theme.tokens.tertiaryText
                        horizontalAlignment: search.horizontalAlignment
                    }
                }
                PressableScale {
                    id: clear
                    objectName: "residence-search-clear"
                    visible: search.text !== ""
                    width: 44
                    height: 44
                    radius: 22
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    onActivated: search.clear()
                    Accessible.role: Accessible.Button
                    Accessible.name: Texts.clearSearch
                    Icon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 18
                        color: Theme.tokens.secondaryText
                    }
                    TapHandler { onTapped: search.clear() }
                }
            }
            Rectangle {
                anchors.top: parent.bottom
                width: parent.width
                height: 12
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.tokens.background }
                    GradientStop { position: 1; color: Theme.alpha(Theme.tokens.background, 0) }
                }
            }
        }
        Flickable {
            id: list
            objectName: "residence-list"
            // The search bar pins over the list's top; the fade and the note cover its bottom.
            ScrollFocus.topInset: searchBar.height
            ScrollFocus.bottomInset: 90
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: Math.min(480, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            contentHeight: column.implicitHeight + 78 + Theme.bottomSafeGap(0)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                width: list.width
                Item { width: 1; height: 16 }
                Text {
                    x: 20
                    width: parent.width - 40
                    text: Texts.residenceQuestion
                    font: Theme.heading(28)
                    lineHeight: 1.15
                    color: Theme.tokens.primaryText
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Item { width: 1; height: 8 }
                Text {
                    x: 20
                    width: parent.width - 40
                    text: root.page.subtitle
                    font: Theme.body(15)
                    lineHeight: 1.4
                    color: Theme.tokens.secondaryText
                    wrapMode: Text.Wrap
                }
                Item { id: searchSlot; width: 1; height: 78 }
                Repeater {
                    model: root.page.rows
                    ResidenceRowView {
                        x: 20
                        width: column.width - 40
                        row: modelData
                        onChosen: code => root.page.save(code)
                    }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 140
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.alpha(Theme.tokens.background, 0) }
                GradientStop { position: 0.64; color: Theme.tokens.background }
            }
        }
        Text {
            objectName: "residence-note"
            visible: root.page.showsFirstRunNote(root.keyboardInset) && !root.pushed
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.bottomSafeGap(0)
            x: 20
            width: parent.width - 40
            text: Texts.primingAskOnce
            font: Theme.body(12)
            lineHeight: 1.33
            color: Theme.tokens.tertiaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }

    // The saving page.
    Item {
        objectName: "residence-saving"
        anchors.fill: parent
        visible: root.page.saving
        Accessible.role: Accessible.StaticText
        Accessible.name: Texts.settingUpConnections
        GradientBackdrop {
            anchors.fill: parent
            centre: Qt.point(0, -0.35)
        }
        Column {
            anchors.centerIn: parent
            spacing: 0
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/vornak/assets/vornak-icon.png"
                width: 72
                height: 72
                sourceSize: Qt.size(144, 144)
            }
            Item { width: 1; height: 32 }
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 28
                strokeWidth: 2.4
                color: Theme.tokens.accentText
            }
            Item { width: 1; height: 12 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Texts.settingUpConnections
                font: Theme.body(15)
                lineHeight: 1.4
                color: Theme.tokens.secondaryText
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
