/* What a game-code module exports and what the host hands it. Plain C99, usable from C++.
 *
 * A module is a shared object that exports HotbootModuleInit. The host calls it once, right after
 * the module has loaded, with a table of host functions that stays valid for the life of the
 * process; the module answers 0 when it is ready, anything else to have the load count as failed.
 * Functions appended to the table in later versions raise abiVersion; a module checks it. */
#ifndef HOTBOOT_MODULE_H
#define HOTBOOT_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOTBOOT_ABI_VERSION 1u

#define HOTBOOT_LOG_INFO 0
#define HOTBOOT_LOG_WARNING 1
#define HOTBOOT_LOG_ERROR 2

/* A component type a module adds. Every callback may be null. create makes the component's own
 * state when it wakes (its answer is `self` for the other callbacks; without create, self is
 * `user`); start runs before its first update; update runs once per frame with the frame's game
 * time in seconds; destroy runs when the component goes, once, if create ran. */
typedef struct HotbootComponentType {
    void* (*create)(void* user);
    void (*start)(void* self);
    void (*update)(void* self, double deltaTime);
    void (*destroy)(void* self);
    void* user;
} HotbootComponentType;

typedef struct HotbootHost {
    uint32_t abiVersion; /* HOTBOOT_ABI_VERSION of the host */
    /* Writes one line to the platform log: level 0 info, 1 warning, 2 error. */
    void (*log)(int level, const char* text);
    /* Ends the application with that exit status once the current frame is over. */
    void (*quit)(int status);
    /* Makes a component type that scene descriptions and templates name by typeName. The host
     * copies *type. 0 when registered; non-zero for a null or empty name, a null type or a name
     * already taken. */
    int (*registerComponent)(const char* typeName, const HotbootComponentType* type);
    /* Calls handler(user) each time the event with this id is raised, for the life of the
     * process. 0 when observed; non-zero for a null handler or when the host has no events. */
    int (*observe)(uint32_t eventId, void (*handler)(void* user), void* user);
} HotbootHost;

#if defined(__GNUC__)
#define HOTBOOT_MODULE_EXPORT __attribute__((visibility("default")))
#else
#define HOTBOOT_MODULE_EXPORT
#endif

HOTBOOT_MODULE_EXPORT int HotbootModuleInit(const HotbootHost* host);

#ifdef __cplusplus
}
#endif

#endif /* HOTBOOT_MODULE_H */
