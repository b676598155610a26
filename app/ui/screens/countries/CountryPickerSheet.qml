import QtQuick
import Vornak.Ui
import Vornak.Screens

// The home's country sheet: a back header and the country list in the height the sheet was given.
FocusScope {
    id: root
    objectName: "country-picker-sheet"
    property var model: null
    property real sheetHeight: 600
    property real bottomInset: 0
    readonly property real contentHeight: Math.max(0, sheetHeight - 29 - Theme.bottomSafeGap(bottomInset))

    LayoutMirroring.enabled: Theme.rtl
    LayoutMirroring.childrenInherit: true
    width: parent ? parent.width : implicitWidth
    implicitWidth: 400
    implicitHeight: contentHeight

    BackHeader {
        id: header
        width: parent.width
        title: Texts.countryLabel
        action: function() { Overlays.close(root) }
    }
    CountryPicker {
        objectName: "country-sheet-picker"
        model: root.model
        anchors.top: header.bottom
        anchors.topMargin: 8
        width: parent.width
        height: Math.max(0, root.contentHeight - header.height - 8)
        focus: true
    }
    Keys.onEscapePressed: Overlays.close(root)
}
