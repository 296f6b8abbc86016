#include "apps/hotboot/static_file_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sstream>

#include "apps/hotboot/serve_command.hpp"
#include "tests/support/temp_dir.hpp"

using Hotboot::StaticFileServer;

namespace {

class StaticFileServerTest : public ::testing::Test {
protected:
    StaticFileServerTest() {
        TestSupport::WriteFile(dir / "root/ten.bin", "0123456789");
        TestSupport::WriteFile(dir / "root/sub/big.bin", std::string(3 << 20, 'z'));
        TestSupport::WriteFile(dir / "root/empty.txt", "");
        TestSupport::WriteFile(dir / "secret.txt", "secret");
        std::filesystem::create_symlink(dir.path() / "secret.txt", dir.path() / "root/out-link");
        std::filesystem::create_symlink(dir.path(), dir.path() / "root/out-dir");
        std::filesystem::create_symlink(dir.path() / "root/ten.bin", dir.path() / "root/in-link");
        server = std::make_unique<StaticFileServer>(dir.path() / "root");
        server->Start();
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }

    TestSupport::TempDir dir;
    std::unique_ptr<StaticFileServer> server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(StaticFileServerTest, ServesFilesWithLengthAndHead) {
    EXPECT_TRUE(server->url().starts_with("http://127.0.0.1:"));
    client->set_keep_alive(true);
    auto get = client->Get("/ten.bin");
    ASSERT_TRUE(get);
    EXPECT_TRUE(get->has_header("Keep-Alive"));
    EXPECT_NE(get->get_header_value("Connection"), "close");
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "0123456789");
    EXPECT_EQ(get->get_header_value("Content-Length"), "10");

    auto big = client->Get("/sub/big.bin");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->body.size(), 3u << 20);

    auto head = client->Head("/sub/big.bin");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(3 << 20));
    EXPECT_TRUE(head->body.empty());

    auto empty = client->Get("/empty.txt");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->get_header_value("Content-Length"), "0");
    EXPECT_EQ(client->Get("/in-link")->body, "0123456789") << "a link that stays inside is served";
    EXPECT_EQ(server->requestCount(), 5);
}

TEST_F(StaticFileServerTest, AnswersByteRanges) {
    struct Case {
        const char* path;
        const char* range;
        int status;
        std::string body;
        std::string contentRange;
    };
    const Case cases[] = {
        {"/ten.bin", "bytes=2-5", 206, "2345", "bytes 2-5/10"},
        {"/ten.bin", "bytes=7-", 206, "789", "bytes 7-9/10"},
        {"/ten.bin", "bytes=-3", 206, "789", "bytes 7-9/10"},
        {"/ten.bin", "bytes=10-", 416, "", "bytes */10"},
        {"/ten.bin", "bytes=50-60", 416, "", "bytes */10"},
        {"/sub/big.bin", "bytes=3145726-", 206, "zz", "bytes 3145726-3145727/3145728"},
        {"/sub/big.bin", "bytes=3145728-", 416, "", "bytes */3145728"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range);
        auto response = client->Get(c.path, {{"Range", c.range}});
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
        EXPECT_EQ(response->get_header_value("Content-Range"), c.contentRange);
    }
}

TEST_F(StaticFileServerTest, NeverServesOutsideTheRoot) {
    for (const char* path : {"/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt", "//etc/passwd",
                             "/out-link", "/out-dir/secret.txt", "/sub", "/missing", "/"}) {
        auto response = client->Get(path);
        ASSERT_TRUE(response) << path;
        EXPECT_EQ(response->status, 404) << path;
        EXPECT_EQ(response->body.find("secret"), std::string::npos) << path;
    }
}

TEST(StaticFileServerResolve, RefusesEscapesBeforeTouchingTheDisk) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "a.txt", "a");
    auto root = std::filesystem::canonical(dir.path());
    EXPECT_EQ(StaticFileServer::Resolve(root, "/a.txt"), root / "a.txt");
    for (const char* path : {"a.txt", "/../a.txt", "//a.txt", "/x/../a.txt", "/a.txt\\..", ""})
        EXPECT_FALSE(StaticFileServer::Resolve(root, path)) << path;
}

TEST(ServeCommand, PrintsItsAddressAndReportsABadRoot) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir / "f.txt", "served");
    std::ostringstream out, err;
    std::string body;
    int code = Hotboot::RunServe({.root = dir.path().string(), .port = 0, .bindAddress = "127.0.0.1"}, out, err, [&] {
        auto line = out.str();
        auto start = line.find("http://127.0.0.1:");
        ASSERT_NE(start, std::string::npos) << line;
        int port = std::stoi(line.substr(start + 17));
        auto response = httplib::Client("127.0.0.1", port).Get("/f.txt");
        if (response) body = response->body;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.str().starts_with("serving " + dir.path().string() + " at http://127.0.0.1:")) << out.str();
    EXPECT_EQ(body, "served");

    std::ostringstream out2, err2;
    EXPECT_EQ(Hotboot::RunServe({.root = dir / "none", .port = 0, .bindAddress = "127.0.0.1"}, out2, err2, [] {}), 1);
    EXPECT_NE(err2.str().find("not a directory"), std::string::npos);
}

}  // namespace
