#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/routine.hpp"

// Signed releases: beside "versions.json", each server manifest and the first-package archive the
// publisher puts NAME.sig, the 64-byte Ed25519 signature of the SHA-256 digest of NAME's bytes.
// While a trusted key is set, the launcher takes none of those documents without a signature that
// the key verifies; without one everything is taken unsigned.
namespace ReleaseSignature {

inline constexpr std::string_view Suffix = ".sig";
inline constexpr std::size_t kSize = 64;
// Settings entry: the highest "resv" this installation has taken from a signed "versions.json";
// a lower one is a rolled-back release and is refused.
inline constexpr std::string_view InstalledResvKey = "releaseResv";

// The publisher's Ed25519 public key, PEM text. False (the key unchanged) when it is not one.
bool SetTrustedKey(std::string_view publicKeyPem, std::string* error = nullptr);
void ClearTrustedKey();
bool enabled();

// Why `signature` is not the trusted key's signature of the SHA-256 digest of `bytes`; nullopt
// when it is.
std::optional<std::string> Problem(std::span<const std::uint8_t> bytes, std::string_view signature);

// Publishing side: the signature of the SHA-256 digest of `bytes` with an Ed25519 private key
// (PEM); nullopt with `error` when the key is none.
std::optional<std::string> Sign(std::span<const std::uint8_t> bytes, std::string_view privateKeyPem,
                                std::string* error = nullptr);
std::optional<std::string> SignFile(const std::filesystem::path& file, std::string_view privateKeyPem,
                                    std::string* error = nullptr);

// With a trusted key: why a release of resource version `resv` is refused as lower than the highest
// one taken before (nullopt when it is not); without one, nullopt.
std::optional<std::string> Rollback(std::int64_t resv);
// With a trusted key: keeps `resv` as the highest taken when it is.
void Taken(std::int64_t resv);

// Client side: fetches ADDRESS.sig and checks the document against it. `problem` is left empty
// when the signature verifies, else says why not (missing, unreadable, not verifying).
Engine::Routine Verify(std::string address, std::string bytes, std::shared_ptr<std::string> problem);
Engine::Routine VerifyFile(std::string address, std::filesystem::path file, std::shared_ptr<std::string> problem);

}  // namespace ReleaseSignature
