#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

// Supplementary metadata of the assemblies compiled into the application ahead of time: one per
// library of the project, listed by the build in ordinal order of their file names. A metadata
// image is the small text file the build writes for each of them into the application package:
//   HBMETA 1\n
//   assembly NAME\n
//   build VERSION\n
// In superset mode the image may carry further lines after these. Main thread.
class AotMetadata {
public:
    enum class Mode { Consistent, SuperSet };
    enum class Error : int {
        Ok = 0,
        BadImageFormat = 1,      // not a metadata image, or lines of a superset in consistent mode
        UnknownAotAssembly = 2,  // names no assembly of this application
        BuildMismatch = 3,       // written by another build of the application
    };

    // The file names of the application's ahead-of-time assemblies, in ordinal order.
    static std::span<const std::string_view> Assemblies();
    // The application build that metadata images must name.
    static std::string_view Build();
    // The image the build writes for `assembly`.
    static std::string Image(std::string_view assembly);

    // Validates an image and records its assembly as supplied; loading one twice is harmless.
    static Error Load(std::span<const std::uint8_t> image, Mode mode);
    static bool IsLoaded(std::string_view assembly);
    static std::string_view ErrorName(Error error);
};

}  // namespace Engine
