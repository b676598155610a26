// Adds a CA certificate (PEM file) to the current user's trusted root store: the Windows program's
// lane trusts the fake backend's CA in its throw-away Wine prefix with it, as a user would have to
// on a real machine for a test backend.
//     trust_root.exe ca.pem
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        std::fputs("usage: trust_root CA.pem\n", stderr);
        return 2;
    }
    FILE* file = _wfopen(argv[1], L"rb");
    if (!file) {
        std::fputs("trust_root: cannot read the certificate file\n", stderr);
        return 1;
    }
    std::string pem;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) pem.append(buffer, n);
    std::fclose(file);

    DWORD size = 0;
    if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        std::fputs("trust_root: not a PEM certificate\n", stderr);
        return 1;
    }
    std::vector<BYTE> der(size);
    ::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (!store) {
        std::fputs("trust_root: cannot open the root store\n", stderr);
        return 1;
    }
    const BOOL added = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "trust_root: the store refused the certificate (%lu)\n", ::GetLastError());
        return 1;
    }
    return 0;
}
