import QtQuick
import Vornak.Ui
import Vornak.Screens

// The countries tab: the country list with its title, at most 560 wide, centred at the top.
Item {
    id: page
    objectName: "countries-page"
    property var model: null
    property real topInset: 0
    property real bottomInset: 0

    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: Theme.tokens.background
    }
    CountryPicker {
        objectName: "countries-picker"
        model: page.model
        width: Math.min(560, page.width - 32)
        anchors.horizontalCenter: parent.horizontalCenter
        y: page.topInset + 20
        height: page.height - y - page.bottomInset - 16
        focus: true
    }
}
