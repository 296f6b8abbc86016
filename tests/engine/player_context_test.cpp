/*
 * Checks how PlayerContext holds one service per type and in what order services and game objects
 * go when a player is destroyed. The helper types write to a shared log from their destructors or
 * OnDestroy, and the tests compare that log with the expected order. The log is declared before
 * the context or player, so it is still alive when the last entry is written.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"

using namespace Engine;

namespace {
// Notes when it goes, and which services of the player it could still reach then.
struct Service {
    Service(std::vector<std::string>& log, std::string name, Player* player = nullptr)
        : log(log), name(std::move(name)), player(player) {}
    ~Service() {
        std::string entry = name;
        // A service no longer finds itself while it is being destroyed, so the one registered as
        // Service reports "alone", and the others see it for as long as it is still there.
        if (player) entry += player->context().Contains<Service>() ? " sees first" : " alone";
        log.push_back(entry);
    }
    std::vector<std::string>& log;
    std::string name;
    Player* player;
};
// Deriving gives the context a distinct type to file the service under, while the logging
// destructor stays the same.
struct Second : Service {
    using Service::Service;
};
struct Third : Service {
    using Service::Service;
};

class LogsOnDestroy final : public Component {
public:
    // Has to be set right after AddComponent, since OnDestroy uses it without a check.
    std::vector<std::string>* log = nullptr;

protected:
    void OnDestroy() override { log->push_back("object " + gameObject()->name); }
};
}  // namespace

TEST(PlayerContextTest, ServicesAreFoundByTypeOnePerType) {
    std::vector<std::string> log;
    PlayerContext context;
    EXPECT_EQ(context.Find<Service>(), nullptr);
    EXPECT_THROW(context.Get<Service>(), std::logic_error);
    auto& first = context.Emplace<Service>(log, "first");
    auto& second = context.Emplace<Second>(log, "second");
    EXPECT_EQ(context.Find<Service>(), &first);
    EXPECT_EQ(&context.Get<Second>(), &second);
    EXPECT_EQ(context.Find<Third>(), nullptr);
    // The empty log proves two things: the first service was not replaced, and no rejected Service
    // was built and dropped, as its destructor would have logged "again".
    EXPECT_THROW(context.Emplace<Service>(log, "again"), std::logic_error);
    EXPECT_TRUE(log.empty()) << "a refused second service must not touch the first";

    EXPECT_TRUE(context.Erase<Service>());
    // Second derives from Service and is still there, yet nothing is erased: the lookup goes by
    // the exact type, not by base class.
    EXPECT_FALSE(context.Erase<Service>());
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    EXPECT_EQ(context.Find<Second>(), &second);
    EXPECT_EQ(context.size(), 1u);
}

// A service that tries to make another while the services are being cleared: that one would come
// after the services it may rely on had gone.
struct MakesAnotherWhenItGoes {
    PlayerContext& context;
    std::vector<std::string>& log;
    ~MakesAnotherWhenItGoes() {
        // Destructors are noexcept by default, so an exception leaving this one would end the
        // process.
        try {
            context.GetOrEmplace<Third>(log, "made while clearing");
        } catch (const std::logic_error&) {
            log.push_back("refused");
        }
    }
};

TEST(PlayerContextTest, GetOrEmplaceMakesAServiceOnceAndNoneWhileTheServicesAreCleared) {
    std::vector<std::string> log;
    PlayerContext context;
    auto& made = context.GetOrEmplace<Service>(log, "made");
    // The arguments are ignored when the service exists, so "not made" never reaches the log.
    EXPECT_EQ(&context.GetOrEmplace<Service>(log, "not made"), &made);
    EXPECT_EQ(context.size(), 1u);
    const PlayerContext& view = context;
    static_assert(std::is_same_v<decltype(view.Find<Service>()), const Service*>);
    static_assert(std::is_same_v<decltype(view.Get<Service>()), const Service&>);
    EXPECT_EQ(view.Find<Service>(), &made);

    // Emplaced after "made", so Clear destroys it first and "refused" comes before "made" in the
    // log.
    context.Emplace<MakesAnotherWhenItGoes>(context, log);
    context.Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"refused", "made"}));
    EXPECT_EQ(context.size(), 0u);
    // The refusal lasts only as long as Clear runs; afterwards the context takes services again.
    context.GetOrEmplace<Third>(log, "after clearing");
    EXPECT_EQ(context.size(), 1u);
}

// When the player goes: the world's objects first (scene, then persistent), then the services
// newest first, each while the older ones are still there.
TEST(PlayerContextTest, PlayerTearsDownObjectsThenServicesNewestFirst) {
    std::vector<std::string> log;
    {
        auto player = std::make_unique<Player>(PlayerOptions{.clock = ClockKind::Manual});
        player->context().Emplace<Service>(log, "first", player.get());
        player->context().Emplace<Second>(log, "second", player.get());
        player->context().Emplace<Third>(log, "third", player.get());
        // Created before the scene object but logged after it, so the order comes from
        // DontDestroyOnLoad and not from the order of creation.
        auto* kept = GameObject::Create("kept");
        Object::DontDestroyOnLoad(kept);
        kept->AddComponent<LogsOnDestroy>()->log = &log;
        GameObject::Create("scene")->AddComponent<LogsOnDestroy>()->log = &log;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"object scene", "object kept", "third sees first",
                                              "second sees first", "first alone"}));
}

// Threads that kept the wake handle may still use it once the player has gone.
TEST(PlayerContextTest, WakeHandleOutlivesThePlayer) {
    std::shared_ptr<WakeHandle> handle;
    {
        Player player{PlayerOptions{.clock = ClockKind::Manual}};
        handle = player.wakeHandle();
        EXPECT_TRUE(handle->attached());
    }
    EXPECT_FALSE(handle->attached());
    // The shared pointer keeps the handle itself alive; with no player attached, the request has
    // nothing to wake and must simply return.
    handle->RequestFrame();
}
