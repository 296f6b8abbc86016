#include <gtest/gtest.h>

#include <random>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/util.hpp"
#include "launcher/update/http_downloader.hpp"
#include "tests/support/nginx_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// 200 files of mixed sizes through a real nginx; the server goes away in the middle of the run and
// comes back, and the retry finishes the queue.
TEST(HttpDownloaderNginx, DownloadsAndVerifiesTwoHundredFilesAcrossAnInterruption) {
    if (!TestSupport::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    TestSupport::TempDir dir;
    std::mt19937 random(42);
    std::map<std::string, std::string> bodies;
    for (int i = 0; i < 200; ++i) {
        std::size_t size = i % 10 == 0 ? 200000 + random() % 300000 : 1 + random() % 40000;
        std::string body(size, '\0');
        for (auto& c : body) c = static_cast<char>(random());
        std::string name = "file" + std::to_string(i) + ".bin";
        TestSupport::WriteFile(dir.path() / "www" / std::to_string(i % 7) / name, body);
        bodies[name] = body;
    }
    TestSupport::NginxServer nginx(dir.path() / "www");
    nginx.Start();

    Engine::Player player;
    Engine::GameObject::Create("Invocation")->AddComponent<Framework::Invocation>();
    HttpConfig config{{nginx.baseUrl()}, dir / "store"};
    HttpDownloader downloader(config);
    for (int i = 0; i < 200; ++i) {
        std::string name = "file" + std::to_string(i) + ".bin";
        downloader.AddToDownloadQueue(name, std::to_string(i % 7), Framework::Util::GetMd5Hash(std::string_view(bodies[name])));
    }
    int stored = 0;
    std::vector<std::string> errors;
    downloader.onGetFile = [&] {
        if (++stored == 80) nginx.Stop();
    };
    downloader.onError = [&](const std::string& text) { errors.push_back(text); };
    downloader.Start();
    ASSERT_TRUE(player.RunUntil([&] { return !errors.empty(); }, 60));
    // The next file's request may have been answered before the server went.
    EXPECT_GE(stored, 80);
    EXPECT_LE(stored, 81);
    EXPECT_EQ(errors[0], "Cannot connect to destination host");
    EXPECT_EQ(downloader.remain(), 200 - stored);

    nginx.Start();
    downloader.Start();
    ASSERT_TRUE(player.RunUntil([&] { return stored == 200 || errors.size() > 1; }, 60));
    ASSERT_EQ(errors.size(), 1u) << errors.back();
    for (const auto& [name, body] : bodies) ASSERT_EQ(TestSupport::ReadFile(dir.path() / "store" / name), body) << name;
}

}  // namespace
