import QtQuick
import Vornak.Ui
import Vornak.Screens

// Under the sign-in and registration buttons: which route to the backend is being tried, from the
// second try of a request until it ends.
Item {
    id: root
    objectName: "connect-attempt-line"
    readonly property string text: NoticeRules.attemptLine(RequestActivity.active, RequestActivity.attempt,
                                                           RequestActivity.total)

    // 10 below the button, of which a column's own spacing already gives its part.
    readonly property real gap: Math.max(0, 10 - (parent && parent.spacing !== undefined ? parent.spacing : 0))

    width: parent ? parent.width : implicitWidth
    visible: text !== ""
    implicitHeight: text !== "" ? line.implicitHeight + gap : 0
    Text {
        id: line
        y: root.gap
        width: parent.width
        text: root.text
        color: Theme.tokens.tertiaryText
        font: Theme.body(12)
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
}
