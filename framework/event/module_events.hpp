#pragma once

namespace Framework::Event {

// Lets game-code modules observe the event center: a module's observe(eventId, handler, user)
// becomes a no-argument listener of that numeric key, called on every dispatch of it with or
// without arguments. Installed by the code loader before it loads any module.
void InstallModuleEvents();

}  // namespace Framework::Event
