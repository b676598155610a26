#pragma once
// A test build pointed at a backend on loopback (the demo, the road test of the whole program): the
// build settings and one more trusted CA come from files the environment names. Test builds only
// (VORNAK_TEST_BUILD): a release program must never let its environment choose the backend, its
// pins and keys, or the certificates it trusts.
//
// Environment (read by applyStandInBackend):
//   VORNAK_STANDIN_BUILD_SETTINGS = FILE   build settings (the format of app/backend/BuildSettings.json)
//                                          in place of the embedded ones
//   VORNAK_STANDIN_CA = FILE               a CA certificate (PEM), trusted besides the system's
// Each switch applied is printed as "stand-in: <what>".
#ifdef VORNAK_TEST_BUILD

#include <QString>

namespace vornak {

// Applies the switches that are set. A named file that cannot be read (or holds no settings
// object, no certificate) applies nothing of that switch and gives its reason.
struct StandInBackendResult {
    bool ok = true;
    QString problem;
};
StandInBackendResult applyStandInBackend();

}  // namespace vornak

#endif
