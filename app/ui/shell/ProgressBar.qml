import QtQuick
import Vornak.Ui

// A thin pill bar filled from the start edge; tone "accent", "success", "warning" or "danger".
Rectangle {
    id: root
    objectName: "vn-progress-bar"
    property var value: 0
    property string tone: "accent"
    readonly property real fraction: UiRules.progressFraction(value)

    implicitWidth: 200
    implicitHeight: 6
    radius: height / 2
    color: Theme.tokens.fillSubtle
    Rectangle {
        objectName: "vn-progress-fill"
        anchors.left: parent.left
        height: parent.height
        width: parent.width * root.fraction
        radius: height / 2
        color: Theme.tokens.progressColor(root.tone)
    }
}
