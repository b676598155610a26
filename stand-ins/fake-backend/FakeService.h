#pragma once
// The whole fake service as a program runs it: the backend with one account (two servers unless
// the caller sets the session), its events feed and support conversation with one of each to start
// from, the envelope edge ("/sec"), the DoH resolver role ("/dns-query") and the signed endpoint
// document that lists the backend, served as "/app/endpoints.json", in the app configuration and,
// for each domain given to start(), as TXT records.
#include "fake-backend/FakeAccount.h"
#include "fake-backend/FakeBackend.h"
#include "fake-backend/FakeInbox.h"
#include "fake-backend/FakeResolver.h"
#include "fake-backend/FakeSecureEdge.h"
#include "fake-backend/FakeSigner.h"

#include <QStringList>
#include <QTextStream>

namespace vornak::fake {

struct FakeService {
    FakeService(const TestPki& pki, FakeBackend::Options options);

    // Listens on 127.0.0.1 (port 0: any free port) and publishes the endpoint document; false when
    // the port cannot be had.
    bool start(quint16 port, const QStringList& domains);

    // What a client build needs, one line each: "listening on", "account tokens", "spki pin",
    // "document key", "envelope keys", "resolver" and "sign in as".
    void printSettings(QTextStream& out) const;

    FakeBackend backend;
    FakeAccount account;
    FakeInbox inbox;
    FakeSigner signer;
    FakeSecureEdge edge;
    FakeResolver resolver;
};

}  // namespace vornak::fake
