/*
 * Answers questions about the device from the current DeviceProfile and supplies an identifier for
 * it. The plain getters read the profile on each call and keep nothing here. The identifier comes
 * from the profile when it has one, otherwise from a process-wide cache, filled on first use from
 * a file in the persistent data directory or, failing that, with new random digits written there.
 */
#include "engine/platform/system_info.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <random>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"

namespace Engine {

namespace {

struct IdentifierCache {
    std::mutex mutex;
    std::string value;
};

IdentifierCache& Cache() {
    static IdentifierCache cache;
    return cache;
}

// Accepts just the form NewIdentifier makes, so uppercase hex digits are refused. The unsigned
// char parameter matters: std::isdigit is undefined for negative values.
bool IsIdentifier(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

std::string NewIdentifier() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        // High half first: the byte 0x3f gives '3', then 'f', so 16 bytes make 32 characters.
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

std::string StoredIdentifier() {
    auto file = std::filesystem::path(Application::persistentDataPath()) / SystemInfo::DeviceIdFileName();
    if (auto text = Files::ReadAllText(file)) {
        std::string trimmed = *text;
        while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
        if (IsIdentifier(trimmed)) return trimmed;
        // An empty file is replaced silently; one holding only whitespace does warn, since the
        // test looks at the untrimmed text.
        if (!text->empty()) Debug::LogWarning("device identifier file " + file.string() + " is malformed; making a new one");
    }
    std::string identifier = NewIdentifier();
    std::string error;
    // A failed write is not fatal: the caller still gets the identifier and caches it for this
    // run.
    if (!Files::WriteAllText(file, identifier, &error))
        Debug::LogWarning("device identifier not kept, it will change next run: " + error);
    return identifier;
}

}  // namespace

std::string SystemInfo::deviceModel() { return DeviceProfile::Current().deviceModel; }
std::string SystemInfo::deviceName() { return DeviceProfile::Current().deviceName; }
DeviceType SystemInfo::deviceType() { return DeviceProfile::Current().deviceType; }
std::string SystemInfo::operatingSystem() { return DeviceProfile::Current().operatingSystem; }
int SystemInfo::systemMemorySize() { return DeviceProfile::Current().systemMemorySize; }
std::string SystemInfo::processorType() { return DeviceProfile::Current().processorType; }
int SystemInfo::processorCount() { return DeviceProfile::Current().processorCount; }
int SystemInfo::processorFrequency() { return DeviceProfile::Current().processorFrequency; }
std::string SystemInfo::graphicsDeviceName() { return DeviceProfile::Current().graphicsDeviceName; }
std::string SystemInfo::graphicsDeviceVendor() { return DeviceProfile::Current().graphicsDeviceVendor; }
int SystemInfo::graphicsMemorySize() { return DeviceProfile::Current().graphicsMemorySize; }
bool SystemInfo::supportsTouch() { return DeviceProfile::Current().touchSupported; }

std::string SystemInfo::deviceUniqueIdentifier() {
    // Tested before the cache, so a profile's identifier wins over a stored one and never enters
    // the cache.
    if (const auto& fixed = DeviceProfile::Current().deviceUniqueIdentifier; !fixed.empty()) return fixed;
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // Empty means not loaded yet. The lock is held during the file access, so a second thread
    // waits instead of making another identifier.
    if (cache.value.empty()) cache.value = StoredIdentifier();
    return cache.value;
}

void SystemInfo::ForgetDeviceUniqueIdentifier() {
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // Only the memory copy goes; the file stays and is read again.
    cache.value.clear();
}

}  // namespace Engine
