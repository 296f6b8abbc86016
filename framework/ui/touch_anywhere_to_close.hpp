#pragma once

#include "framework/ui/touch_anywhere_to_continue.hpp"

namespace Framework::UI {

// A tap anywhere closes the current dialog, unless it is not interruptible.
class TouchAnywhereToClose : public TouchAnywhereToContinue {
public:
    void Close();

protected:
    void Start() override;
    void OnDestroy() override;
};

}  // namespace Framework::UI
