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

    width: parent ? parent.width : implicitWidth
    visible: text !== ""
    implicitHeight: text !== "" ? line.implicitHeight + 10 : 0
    Text {
        id: line
        y: 10
        width: parent.width
        text: root.text
        color: Theme.tokens.tertiaryText
        font: Theme.body(12)
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
}
