import QtQuick
import Vornak.Ui
import Vornak.Screens

// The top-up sheet's note on where the payment happens, led by a small lock.
Item {
    id: root
    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: NoticeRules.texts.paymentNote
    Row {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        Icon { id: lock; y: 2; name: "lock"; size: 12; color: Theme.tokens.tertiaryText }
        Text {
            width: Math.min(implicitWidth, root.width - lock.width - row.spacing)
            text: NoticeRules.texts.paymentNote
            color: Theme.tokens.tertiaryText
            font: Theme.body(12)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
