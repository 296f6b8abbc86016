#pragma once

// Asks the office network's check server whether this device is a developer device and, in a
// test build, switches test mode by its answer. The game code starts it; nothing in the launcher
// does.
class IntranetSwitch {
public:
    // Runs on DontDestroyObjectInstance's host.
    static void Check();
};
