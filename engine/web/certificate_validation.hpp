#pragma once

#include <cstddef>
#include <string>

#include "engine/connection.hpp"
#include "engine/delegate.hpp"

namespace Engine {

enum class SslPolicyErrors { None = 0, RemoteCertificateNotAvailable = 1, RemoteCertificateNameMismatch = 2,
                             RemoteCertificateChainErrors = 4 };

// One certificate of the server's chain as the extra checks see it (depth 0 is the server's own).
struct ServerCertificate {
    int depth = 0;
    std::string subject;
    std::string issuer;
    std::string der;  // the certificate's DER bytes
    // Always None when a check runs: a certificate that the standard verification refused never
    // reaches the checks.
    SslPolicyErrors errors = SslPolicyErrors::None;
};

// The process-wide server-certificate validation hook: a list of extra checks that run after
// libcurl's standard verification of every certificate of the chain. A check can only refuse: the
// standard verification's refusal stands whatever the checks answer, and TLS peer verification is
// never switched off.
class CertificateValidation {
public:
    using Check = Delegate<bool(const ServerCertificate&)>;

    // Adds a check beside the ones installed already, until the connection goes. A check whose
    // receiver is gone is not asked. Checks run on the threads of the transfers, so a check bound
    // to an engine object (which lives on the main thread) is refused: std::invalid_argument.
    static Connection Add(Check check);
    static std::size_t Count();

    // Certificate authorities trusted besides the system's (a PEM file; empty: the system's only).
    static void SetExtraTrustedCertificates(std::string pemFile);
    static std::string extraTrustedCertificates();

    // The verdict for one certificate: false when the standard verification refused it, otherwise
    // true exactly when every check accepts it (a check that throws refuses it).
    static bool Verdict(bool standardVerificationPassed, const ServerCertificate& certificate);

    // Installs the hook on a libcurl easy handle (CURL*): peer and host verification on, and the
    // checks run from OpenSSL's verify callback.
    static void ApplyTo(void* curlEasyHandle);
};

}  // namespace Engine
