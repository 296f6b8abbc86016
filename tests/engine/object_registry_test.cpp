/*
 * An object is made on the main thread, then a handle and a delegate to it are used on a second
 * one: comparing ids works there, while resolving the handle, asking whether the delegate is dead
 * and creating an object throw std::logic_error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/delegate.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"

using namespace Engine;

namespace {
class Receiver : public Component {};
}  // namespace

// Other threads may hold and compare ids; resolving one there, or making an object, is refused.
TEST(ObjectRegistryThreadTest, OtherThreadsMayKeepIdsButNotResolveThemOrMakeObjects) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    auto* receiver = GameObject::Create("receiver")->AddComponent<Receiver>();
    const Handle<Receiver> handle = receiver;
    const Action bound(receiver, [] {});
    // Each flag starts false, so an action that is wrongly let through fails its check. They need
    // no lock, because they are read after join.
    bool same = false, resolveRefused = false, livenessRefused = false, makeRefused = false;
    std::thread worker([&] {
        same = handle == Handle<Receiver>(handle) && handle.Id() == receiver->GetObjectId();
        // Each action has its own try block, so one refusal does not hide the next. An exception
        // that left the thread function would end the process.
        try {
            (void)handle.Get();
        } catch (const std::logic_error&) {
            resolveRefused = true;
        }
        try {
            (void)bound.IsDead();
        } catch (const std::logic_error&) {
            livenessRefused = true;
        }
        try {
            (void)GameObject::Create("elsewhere");
        } catch (const std::logic_error&) {
            makeRefused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(same);
    EXPECT_TRUE(resolveRefused);
    EXPECT_TRUE(livenessRefused);
    EXPECT_TRUE(makeRefused);
    // The refusals leave the handle intact: on the thread that made the object it still resolves.
    EXPECT_EQ(handle.Get(), receiver);
}
