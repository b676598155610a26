// Scriptable stand-in core library. Payload keys:
//   "answer": "null" → CGoInvoke returns NULL; "invalid-utf8" → bytes that are not UTF-8;
//   "answerBytes": N → an answer of exactly N bytes ('a' repeated);
//   "sleepMs": N    → waits before answering;
//   anything else   → a success envelope with the request's size, the worker thread's name, the
//                     call's sequence number and the payload's "tag".
#include <nlohmann/json.hpp>

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#define SCRIPTED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> invokeCount{0};
std::atomic<int> freeCount{0};
std::atomic<long long> lastRequestBytes{-1};

char* copyOut(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}
}  // namespace

SCRIPTED_EXPORT int ScriptedInvokeCount() { return invokeCount.load(); }
SCRIPTED_EXPORT int ScriptedFreeCount() { return freeCount.load(); }
SCRIPTED_EXPORT long long ScriptedLastRequestBytes() { return lastRequestBytes.load(); }

SCRIPTED_EXPORT char* CGoInvoke(char* request) {
    const int sequence = ++invokeCount;
    const size_t size = std::strlen(request);
    lastRequestBytes = static_cast<long long>(size);
    using nlohmann::json;
    json parsed = json::parse(request, request + size, nullptr, false);
    json payload = parsed.is_object() ? parsed.value("payload", json::object()) : json::object();
    if (!payload.is_object()) payload = json::object();
    if (payload.contains("sleepMs"))
        std::this_thread::sleep_for(std::chrono::milliseconds(payload["sleepMs"].get<int>()));
    const std::string answer = payload.value("answer", std::string());
    if (answer == "null") return nullptr;
    if (answer == "invalid-utf8") return copyOut("{\"success\":true,\"error\":\"\xC3\x28\"}");
    if (payload.contains("answerBytes")) return copyOut(std::string(payload["answerBytes"].get<size_t>(), 'a'));
    char thread[32] = {};
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    json data = {
        {"requestBytes", size}, {"thread", thread}, {"sequence", sequence}, {"tag", payload.value("tag", json())}};
    return copyOut(json{{"success", true}, {"data", data}, {"error", ""}}.dump());
}

#ifdef SCRIPTED_WITH_FREE
SCRIPTED_EXPORT void CGoFree(char* pointer) {
    ++freeCount;
    std::free(pointer);
}
#endif
