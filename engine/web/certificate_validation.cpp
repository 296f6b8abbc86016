/*
 * Adds the program's own certificate checks and authorities to the TLS verification of libcurl
 * transfers. ApplyTo gives an easy handle SslContextFunction, which libcurl calls while it sets up
 * a connection's TLS context; that function puts VerifyCallback in place and loads the extra
 * authorities. During the handshake OpenSSL calls VerifyCallback for the certificates of the
 * chain, and Verdict combines OpenSSL's answer with the checks. The checks and the authorities'
 * file name live in one process-wide registry, so a change reaches contexts set up afterwards on
 * handles configured earlier too.
 */
#include "engine/web/certificate_validation.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/callback_list.hpp"

namespace Engine {
namespace {

struct Registry {
    CallbackList<bool(const ServerCertificate&)> checks;
    std::mutex mutex;  // for the extra authorities
    std::string extraTrusted;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::string NameText(X509_NAME* name) {
    if (!name) return {};
    // X509_NAME_oneline ends the text within the buffer, so a name longer than 511 characters
    // arrives cut short.
    char buffer[512];
    X509_NAME_oneline(name, buffer, sizeof buffer);
    return buffer;
}

int VerifyCallback(int preverifyOk, X509_STORE_CTX* context) {
    ServerCertificate certificate;
    certificate.depth = X509_STORE_CTX_get_error_depth(context);
    if (X509* x509 = X509_STORE_CTX_get_current_cert(context)) {
        certificate.subject = NameText(X509_get_subject_name(x509));
        certificate.issuer = NameText(X509_get_issuer_name(x509));
        // The first call, without a buffer, only measures the DER encoding. The second writes it
        // and moves the pointer it is given past the end, which is why it gets the separate
        // variable out.
        int length = i2d_X509(x509, nullptr);
        if (length > 0) {
            certificate.der.resize(static_cast<std::size_t>(length));
            auto* out = reinterpret_cast<unsigned char*>(certificate.der.data());
            i2d_X509(x509, &out);
        }
    }
    bool accepted = CertificateValidation::Verdict(preverifyOk == 1, certificate);
    // The error is set only when a check turned down what OpenSSL had accepted. When OpenSSL
    // itself refused, its more exact error code stays in the context.
    if (!accepted && preverifyOk == 1) X509_STORE_CTX_set_error(context, X509_V_ERR_APPLICATION_VERIFICATION);
    return accepted ? 1 : 0;
}

CURLcode AddExtraAuthorities(SSL_CTX* context);

CURLcode SslContextFunction(CURL*, void* sslContext, void*) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    // Keep libcurl's verify mode (peer verification on) and add the checks after OpenSSL's own.
    SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context) | SSL_VERIFY_PEER, VerifyCallback);
    return AddExtraAuthorities(context);
}

}  // namespace

Connection CertificateValidation::Add(Check check) {
    if (check.IsEngineObjectReceiver())
        throw std::invalid_argument("a certificate check runs on transfer threads: it cannot be bound to an engine object");
    return TheRegistry().checks.Connect(std::move(check));
}

std::size_t CertificateValidation::Count() { return TheRegistry().checks.Count(); }

bool CertificateValidation::Verdict(bool standardVerificationPassed, const ServerCertificate& certificate) {
    if (!standardVerificationPassed) return false;
    // With no checks installed this stays true. If the second of three checks throws, accepted is
    // still false from the line before the call, and the third is skipped.
    bool accepted = true;
    TheRegistry().checks.ForEach([&](const Check& check) {
        if (!accepted) return;
        // A check that fails refuses the certificate; the list reports the failure.
        accepted = false;
        accepted = check.InvokeUnchecked(certificate);
    });
    return accepted;
}

void CertificateValidation::SetExtraTrustedCertificates(std::string pemFile) {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.extraTrusted = std::move(pemFile);
}

std::string CertificateValidation::extraTrustedCertificates() {
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.extraTrusted;
}

namespace {

// Adds the extra authorities to the store libcurl has already filled with the system's.
CURLcode AddExtraAuthorities(SSL_CTX* context) {
    const std::string file = CertificateValidation::extraTrustedCertificates();
    if (file.empty()) return CURLE_OK;
    // The file's authorities join those already in the store. A file that cannot be loaded fails
    // the connection, so a wrong path shows up as an error instead of passing unnoticed.
    if (SSL_CTX_load_verify_locations(context, file.c_str(), nullptr) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

}  // namespace

void CertificateValidation::ApplyTo(void* curlEasyHandle) {
    auto* easy = static_cast<CURL*>(curlEasyHandle);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &SslContextFunction);
}

}  // namespace Engine
