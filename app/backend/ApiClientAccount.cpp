// The account calls of the backend client that need more than the request family: the DELETE with
// its status, and the deletion of the whole account.
#include "backend/ApiClient.h"

namespace vornak {
namespace {

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// The backend confirms a deletion with "ok" or "deleted" true; anything else is no confirmation.
bool confirmsDeletion(const std::optional<Json>& body) {
    if (!body || !body->is_object()) return false;
    for (const char* key : {"ok", "deleted"}) {
        const auto it = body->find(key);
        if (it != body->end() && it->is_boolean() && it->get<bool>()) return true;
    }
    return false;
}

}  // namespace

QCoro::Task<ApiResult> ApiClient::delWithStatus(QString path, bool retryOnUnauthorized) {
    auto call = authorised("DELETE", path, std::nullopt, retryOnUnauthorized);
    const Raw raw = co_await call;
    if (raw.noToken) co_return ApiResult{401, std::nullopt};
    co_return ApiResult{raw.status, raw.status > 0 ? raw.data : std::nullopt};
}

QCoro::Task<bool> ApiClient::deleteAccount(bool retryOnUnauthorized) {
    const QString token = tokens().accessToken();
    if (token.isEmpty()) co_return false;
    try {
        auto endpoint = currentHttp();
        std::shared_ptr<HttpClient> client = co_await endpoint;
        const HeaderList headers = authHeaders(token);
        auto deleting = sendDeleteRequest(client, QStringLiteral("/me"), headers);
        const HttpOutcome out = co_await deleting;
        if (!out) co_return false;
        int status = out->status;
        std::optional<Json> body = decodeBody(*out);
        if (status == 404 || status == 405) {
            // A backend without DELETE for this path takes the deletion as a POST.
            HttpRequest r;
            r.method = "POST";
            r.path = QStringLiteral("/me/delete");
            r.headers = headers;
            auto posting = client->send(std::move(r));
            const HttpOutcome posted = co_await posting;
            if (!posted) co_return false;
            status = posted->status;
            body = decodeBody(*posted);
        }
        if (status == 401 && retryOnUnauthorized) {
            // The repeat starts over with the DELETE, under the renewed token.
            auto refreshing = refreshOnce();
            if (!co_await refreshing) co_return false;
            auto again = deleteAccount(false);
            co_return co_await again;
        }
        if (!isSuccess(status) || !confirmsDeletion(body)) co_return false;
        auto resetting = resetSession();
        co_await resetting;
        co_return true;
    } catch (...) {
    }
    co_return false;
}

}  // namespace vornak
