import QtQuick
import Vornak.Ui

// A single-line text field: subtle box, leading icon, optional trailing element. Focus thickens
// the border to 2 px while the inner inset shrinks by 1, so the text never moves.
Rectangle {
    id: root
    objectName: "vn-text-input"
    property alias text: input.text
    property alias input: input
    property string hint
    property string icon
    property bool obscure: false
    property string keyboardKind: "text"   // "email", "number" or "text"
    property string inputAction: "done"     // "next", "done" or "search"
    property var autofillHints: []
    default property alias trailing: trailingHolder.data
    readonly property bool focused: input.activeFocus
    signal submitted(string text)

    // 0 when idle, 1 when focused: the border grows by it and the inner inset shrinks by it, so
    // the content stays where it is while both animate.
    property real inset: focused ? 1 : 0
    Behavior on inset {
        enabled: Theme.animationsEnabled
        NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeOutCubic }
    }
    readonly property var easeOutCubic: [0.215, 0.61, 0.355, 1.0, 1.0, 1.0]

    implicitWidth: 280
    implicitHeight: Math.max(54, input.implicitHeight + 24)
    radius: 14
    color: Theme.tokens.fillSubtle
    border.width: 1 + inset
    border.color: focused ? Theme.tokens.accentEdge : "transparent"
    Behavior on border.color {
        enabled: Theme.animationsEnabled
        ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeOutCubic }
    }

    Row {
        id: row
        anchors.fill: parent
        // Border plus inner inset: 1 + 16 idle, 2 + 15 focused.
        anchors.leftMargin: root.border.width + 16 - root.inset
        anchors.rightMargin: root.border.width + 16 - root.inset
        anchors.topMargin: root.border.width + 12 - root.inset
        anchors.bottomMargin: root.border.width + 12 - root.inset
        spacing: 10
        Icon {
            id: leading
            visible: root.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 20
            color: root.focused ? Theme.tokens.accentText : Theme.tokens.tertiaryText
            Behavior on color {
                enabled: Theme.animationsEnabled
                ColorAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: root.easeOutCubic }
            }
        }
        TextInput {
            id: input
            objectName: "vn-text-input-editor"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - (leading.visible ? leading.width + row.spacing : 0)
                   - (trailingHolder.childrenRect.width > 0 ? trailingHolder.childrenRect.width + row.spacing : 0)
            color: Theme.tokens.primaryText
            selectionColor: Theme.tokens.accentSoft
            selectedTextColor: Theme.tokens.primaryText
            font: Theme.body(17, 0, root.obscure ? 3 : 0)
            echoMode: root.obscure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            passwordMaskDelay: 0
            clip: true
            activeFocusOnTab: true
            EnterKey.type: root.inputAction === "search" ? Qt.EnterKeySearch
                         : root.inputAction === "next" ? Qt.EnterKeyNext : Qt.EnterKeyDone
            Accessible.role: Accessible.EditableText
            // Qt gives a password field no accessible name: there the hint is its description.
            Accessible.name: root.hint
            Accessible.description: root.hint
            Accessible.passwordEdit: root.obscure
            inputMethodHints: (root.keyboardKind === "email" ? Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                               : root.keyboardKind === "number" ? Qt.ImhDigitsOnly : Qt.ImhNone)
                              | (root.obscure ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : Qt.ImhNone)
            cursorDelegate: Rectangle {
                width: 2
                color: Theme.tokens.accentText
                visible: input.activeFocus && input.cursorVisible
            }
            onAccepted: {
                root.submitted(text)
                if (root.inputAction === "next") nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            }
            Text {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0
                text: root.hint
                color: Theme.tokens.tertiaryText
                font: Theme.body(17)
                elide: Text.ElideRight
            }
        }
        Item {
            id: trailingHolder
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    MouseArea {
        anchors.fill: parent
        z: -1
        cursorShape: Qt.IBeamCursor
        onPressed: input.forceActiveFocus(Qt.MouseFocusReason)
    }
}
