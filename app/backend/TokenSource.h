#pragma once
// The bearer tokens as the API client sees them: the current tokens and one shared refresh.
#include <QString>
#include <qcoro/qcorotask.h>

namespace vornak {

class TokenSource {
public:
    virtual ~TokenSource() = default;
    virtual QString accessToken() const = 0;
    virtual QString refreshToken() const = 0;
    // Refreshes the access token; concurrent callers share one run. True when a new token is held,
    // false when the refresh was refused or failed.
    virtual QCoro::Task<bool> refreshOnce() = 0;
};

// No account: no tokens, and a refresh never succeeds.
class NoTokens final : public TokenSource {
public:
    QString accessToken() const override { return {}; }
    QString refreshToken() const override { return {}; }
    QCoro::Task<bool> refreshOnce() override { co_return false; }
};

}  // namespace vornak
