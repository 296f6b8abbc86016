// Feeds arbitrary text to the build file and runtime configuration readers: each either answers a
// configuration or fails with its own error naming the source, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/core/runtime_configuration.hpp"
#include "launcher/build_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto build = BuildFile::Parse(text, "fuzz.json");
        if (!build.runtimeConfiguration) std::abort();
    } catch (const BuildFileError& e) {
        if (std::string_view(e.what()).find("fuzz.json") == std::string_view::npos) std::abort();
    }
    try {
        (void)Framework::RuntimeConfiguration::Parse(text, "fuzz.json");
    } catch (const Framework::RuntimeConfigurationError& e) {
        if (std::string_view(e.what()).find("fuzz.json") == std::string_view::npos) std::abort();
    }
    return 0;
}
