#pragma once

namespace Framework {

// Marks a serialised field as optional in a data description (a field list entry may carry it).
// Nothing at run time reads the mark.
struct OptionField {};

}  // namespace Framework
