import QtQuick
import Vornak.Ui
import Vornak.Screens

// The header's plan chip: the plan in a few words (days left, free countries), warning-toned when
// the plan ends soon; one button that opens the plan tab. Without a plan to show it has no size.
PressableScale {
    id: root
    objectName: "home-plan-chip"
    // A plan map (HomeRules.planStatus).
    property var plan: ({})
    property int openCountries: 1
    property var tapAction: null
    property Item backdrop: null
    readonly property var pill: HomeRules.planPill(plan, openCountries)
    readonly property bool shown: pill.text !== undefined
    readonly property bool expiring: pill.tone === "expiring"
    readonly property bool free: pill.tone === "free"

    function run() { if (shown && typeof tapAction === "function") tapAction() }

    visible: shown
    keyboardEnabled: shown
    // Insets, icon, gap, the text on one line and, for the free plan, the chevron.
    readonly property real fixedWidth: 10 + 16 + 6 + (free ? 6 + 14 + 10 : 12)
    implicitWidth: shown ? fixedWidth + label.implicitWidth : 0
    implicitHeight: shown ? Math.max(44, pillBox.height) : 0
    radius: pillBox.height / 2
    onActivated: run()
    Accessible.role: Accessible.Button
    Accessible.name: pill.label || ""
    Accessible.ignored: !shown

    Item {
        id: pillBox
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: Math.max(36, row.implicitHeight + 8)
        BackdropBlur {
            anchors.fill: parent
            source: root.backdrop
            blur: 16
            radius: height / 2
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: root.expiring ? Theme.tokens.warningSoft : Theme.tokens.fillSubtle
            border.width: 1
            border.color: root.expiring ? Theme.tokens.warningEdge : Theme.tokens.borderStrong
        }
        Row {
            id: row
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.expiring ? "clock" : "crown"
                size: 16
                color: Theme.tokens.warning
            }
            Text {
                id: label
                objectName: "home-plan-chip-text"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, root.width - root.fixedWidth))
                text: root.pill.text || ""
                color: root.expiring ? Theme.tokens.warning : Theme.tokens.primaryText
                font: Theme.body(13, 600)
                lineHeight: 1.2
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Icon {
                visible: root.free
                anchors.verticalCenter: parent.verticalCenter
                name: Theme.rtl ? "chevron-back" : "chevron-forward"
                size: 14
                color: Theme.tokens.tertiaryText
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.shown
        cursorShape: Qt.PointingHandCursor
        onClicked: root.run()
    }
}
