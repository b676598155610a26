import QtQuick
import Vornak.Ui

// The repair sheet's content: the view of the moment, as tall as its model says. The model does
// every press; the views only bind.
Item {
    id: root
    objectName: "repair-panel"
    property var model: null
    readonly property string view: model ? model.view : "progress"
    implicitHeight: model ? model.viewHeight : 0
    height: implicitHeight

    Component.onCompleted: {
        if (!model) return
        const w = root.Window.window
        if (w) {
            model.screenHeight = Qt.binding(function() { return w.height })
        }
        // The run may have ended before the sheet's first frame.
        Qt.callLater(function() { if (root.model) root.model.checkEnded() })
    }

    Loader {
        id: viewLoader
        anchors.fill: parent
        focus: true
        sourceComponent: root.view === "upsell" ? upsellView
                       : root.view === "result" ? (root.model && root.model.message.title ? resultView : null)
                       : progressView
        onLoaded: item.forceActiveFocus()
    }
    Component {
        id: progressView
        FixProgressView {
            objectName: "repair-progress"
            steps: root.model ? root.model.steps : []
            cancelAction: function() { root.model.cancel() }
        }
    }
    Component {
        id: resultView
        FixResultView {
            objectName: "repair-result"
            message: root.model ? root.model.message : ({})
            closeAction: function() { root.model.closeOnce() }
            actionAction: function() { root.model.resultAction() }
        }
    }
    Component {
        id: upsellView
        FreeUpsellView {
            objectName: "repair-upsell"
            upsell: root.model ? root.model.upsell : ({})
            closeAction: function() { root.model.closeOnce() }
            openPlansAction: function() { root.model.openPlans() }
            secondAction: function() { root.model.messageUs() }
        }
    }
}
