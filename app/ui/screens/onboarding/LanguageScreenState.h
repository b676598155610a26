#pragma once
// The language screen as QML sees it: the start-up flow's language model (the pick, Continue) and
// the texts that follow the pick.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "i18n/Locales.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>
#include <memory>
#include <optional>

namespace vornak {

class LanguagePageModel;

class VORNAK_SCREENS_EXPORT LanguageScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Index of the picked VnLang, -1 before a pick (the current language is not pre-selected).
    Q_PROPERTY(int picked READ picked NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString continueLabel READ continueLabel NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    // The screen's own direction follows the pick (Persian reads right to left).
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY changed)

public:
    explicit LanguageScreenState(QObject* parent = nullptr);
    ~LanguageScreenState() override;

    int picked() const;
    bool busy() const;
    QVariantList rows() const;
    QString title() const;
    QString subtitle() const;
    QString continueLabel() const;
    bool canContinue() const { return picked() >= 0 && !busy(); }
    bool rightToLeft() const;

    Q_INVOKABLE void pick(int lang);
    Q_INVOKABLE void continueToNext();

signals:
    void changed();

private:
    std::optional<VnLang> pickedLang() const;

    LifetimeGuard guard_;
    std::unique_ptr<LanguagePageModel> model_;
};

}  // namespace vornak
