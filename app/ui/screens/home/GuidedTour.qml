import QtQuick
import Vornak.Ui
import Vornak.Screens

// The first-run tip over the whole shell: the dim with the knob lit up, the card beside it. While it
// shows it takes every tap and the keyboard; without the tip it is an empty, sizeless element.
FocusScope {
    id: root
    objectName: "vn-guided-tour"
    property alias model: tour
    property real topInset: 0
    property real bottomInset: 0
    visible: tour.showing
    enabled: tour.showing
    focus: tour.showing
    opacity: 0

    GuidedTourModel {
        id: tour
        overlay: root
        topInset: root.topInset
        bottomInset: root.bottomInset
        onShowingChanged: root.fade()
        onFocusCardRequested: {
            if (cardLoader.item && !cardLoader.item.okButton.activeFocus) cardLoader.item.okButton.forceActiveFocus()
        }
    }
    function fade() {
        if (!tour.showing) { opacity = 0; return }
        if (Theme.animationsEnabled) fadeIn.restart(); else opacity = 1
    }
    Component.onCompleted: fade()
    NumberAnimation { id: fadeIn; target: root; property: "opacity"; from: 0; to: 1; duration: 250 }

    Item {
        anchors.fill: parent
        clip: true
        // Every tap on the dim stays here and does nothing.
        MouseArea {
            objectName: "vn-tour-scrim"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: function(wheel) { wheel.accepted = true }
        }
        TourSpotlightPainter {
            anchors.fill: parent
            scrimColor: Theme.tokens.scrim
            ringColor: Theme.tokens.accentEdge
            hasHighlight: tour.hasHighlight
            highlight: tour.highlight
        }
        Loader {
            id: cardLoader
            active: tour.showing && tour.measured
            x: tour.cardLeft
            width: tour.cardWidth
            y: !item ? 0 : tour.cardCentred ? tour.boxTop + Math.max(0, (tour.boxBottom - tour.boxTop - item.height) / 2)
                     : tour.cardAbove ? Math.max(tour.boxTop, tour.boxBottom - item.height) : tour.boxTop
            sourceComponent: TourCard {
                width: cardLoader.width
                height: implicitHeight
                maxHeight: Math.max(0, tour.boxBottom - tour.boxTop)
                cardAbove: tour.cardAbove
                hasArrow: tour.hasArrow
                arrowOffset: tour.arrowOffset
                closeAction: function() { tour.close() }
            }
        }
    }
}
