#pragma once

#include <string>

#include "engine/ui/graphic.hpp"

namespace Engine {

// A text element's state.
class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
};

}  // namespace Engine
