/*
 * Empties the tables that exist; those never used are left uncreated.
 */
#include "framework/core/args.hpp"

namespace Framework {

void Args::Reset() {
    if (bools) bools->clear();
    if (ints) ints->clear();
    if (uints) uints->clear();
    if (floats) floats->clear();
    if (strings) strings->clear();
    if (objs) objs->clear();
}

}  // namespace Framework
