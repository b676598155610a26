import QtQuick
import Vornak.Ui
import Vornak.Screens

// The top-up sheet's parts with three packages, and the mobile network sheet's header and rows
// ("topUpParts": {"quota", "packages": [...], "selected"}).
Column {
    id: page
    readonly property var cfg: Services.topUpParts || ({})
    padding: 20
    spacing: 12
    TopUpSheetHeader { width: page.width - 40; closeAction: function() {} }
    TopUpStatusLine { width: page.width - 40; quota: page.cfg.quota || ({}) }
    Repeater {
        model: page.cfg.packages || []
        TopUpPackageOption {
            required property var modelData
            width: page.width - 40
            pkg: modelData
            selected: modelData.id === page.cfg.selected
            tapAction: function() {}
        }
    }
    TopUpPointRow { width: page.width - 40; icon: "check"; highlighted: true; text: NoticeRules.texts.paymentNote }
    TopUpPaymentNote { width: page.width - 40 }
    Item { width: 1; height: 8 }
    MeteredInfoHeader { width: page.width - 40; closeAction: function() {} }
    MeteredInfoRow { width: page.width - 40; icon: "globe"; title: NoticeRules.texts.modeName; text: NoticeRules.texts.whatIsTheMode }
    MeteredInfoRow { width: page.width - 40; icon: "check"; highlighted: true; title: NoticeRules.texts.limit; text: NoticeRules.texts.paymentNote }
}
