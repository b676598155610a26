import QtQuick
import Vornak.Ui
import Vornak.Screens

// The frame over a sample page with one of the plan's sheets open ("planSheet": {"type": "trial",
// "topup" or "limit", "offer": the sheet's offer map, "offerEnable": the limit sheet's form}).
RootFrame {
    id: frame
    readonly property var cfg: Services.planSheet || ({})
    page: SamplePage {}

    Component {
        id: trial
        TrialOfferSheet { sheet: TrialOfferSheetModel { offer: frame.cfg.offer || ({}) } }
    }
    Component {
        id: topup
        TopUpSheet { sheet: TopUpSheetModel { offer: frame.cfg.offer || ({}) } }
    }
    Component {
        id: limit
        LimitInfoSheet { sheet: LimitInfoSheetModel { offerEnable: frame.cfg.offerEnable === true } }
    }
    Timer {
        interval: 0
        running: true
        onTriggered: Overlays.showAppSheet(frame.page, frame.cfg.type === "topup" ? topup
                                                     : frame.cfg.type === "limit" ? limit : trial)
    }
}
