import QtQuick
import QtQuick.Window
import Vornak.Ui
import Vornak.Screens

// The phone layout's brand row: app icon, product name, and the plan chip at the end.
Item {
    id: root
    objectName: "home-header"
    // The plan chip element (a HomeHeaderPlanChip), placed at the row's end.
    property Item planChip: null

    width: parent ? parent.width : implicitWidth
    implicitWidth: 360
    implicitHeight: Math.max(44, chipHolder.height)

    Image {
        id: icon
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        source: "qrc:/vornak/assets/vornak-icon.png"
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: Math.round(32 * Screen.devicePixelRatio)
        sourceSize.height: Math.round(32 * Screen.devicePixelRatio)
        // Decoded at its drawn size: no mipmaps to build.
        smooth: true
        Accessible.ignored: true
    }
    ShadowedText {
        objectName: "home-header-name"
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: chipHolder.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "VORNAK"
        color: Theme.tokens.primaryText
        font: Theme.heading(15, 3)
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }
    Item {
        id: chipHolder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        readonly property real maxWidth: HomeRules.headerPlanChipMaxWidth(root.width)
        width: root.planChip ? Math.min(root.planChip.implicitWidth, maxWidth) : 0
        height: root.planChip ? root.planChip.implicitHeight : 0
    }
    function adoptChip() {
        if (!planChip) return
        planChip.parent = chipHolder
        planChip.anchors.fill = chipHolder
    }
    onPlanChipChanged: adoptChip()
    Component.onCompleted: adoptChip()
}
