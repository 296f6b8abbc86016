#include "apps/hotboot/command_error.hpp"

#include <algorithm>
#include <system_error>

#include "apps/hotboot/printable.hpp"
#include "framework/proto/proto_wire.hpp"

namespace Hotboot {

namespace fs = std::filesystem;

std::vector<fs::directory_entry> SortedEntries(const fs::path& dir) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // A failed open or increment ends the loop with `ec` set, so the check below rejects a partly
    // read folder instead of returning a short list.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) throw CommandError(dir.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().native() < b.path().filename().native(); });
    return entries;
}

std::string CheckedName(const fs::path& path) {
    std::string name = path.filename().string();
    if (!Framework::Protobuf::IsValidUtf8(name)) throw CommandError(path.string() + ": file name is not UTF-8");
    if (HasControlCharacter(name)) throw CommandError(path.string() + ": file name holds a control character");
    return name;
}

}  // namespace Hotboot
