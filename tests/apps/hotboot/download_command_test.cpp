#include "apps/hotboot/download_command.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "framework/core/util.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Hotboot;

namespace {

std::string Md5(const std::string& body) { return Framework::Util::GetMd5Hash(std::string_view(body)).value_or(""); }

TEST(DownloadList, ParsesLinesAndArguments) {
    auto entries = ParseDownloadList("# files\na.bin 3 0123456789abcdef0123456789abcdef\n\nb.bin 4 -\r\n", "list.txt");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.bin");
    EXPECT_EQ(entries[0].version, "3");
    EXPECT_EQ(entries[0].md5, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(entries[1].md5, std::nullopt);
    EXPECT_THROW(ParseDownloadList("a.bin 3\n", "list.txt"), std::invalid_argument);
    EXPECT_THROW(ParseDownloadList("a b c d\n", "list.txt"), std::invalid_argument);

    auto argument = ParseDownloadArgument("c.bin:7:-");
    EXPECT_EQ(argument.name, "c.bin");
    EXPECT_EQ(argument.version, "7");
    EXPECT_EQ(argument.md5, std::nullopt);
    EXPECT_THROW(ParseDownloadArgument("c.bin:7"), std::invalid_argument);
}

TEST(DownloadCommand, StoresEveryFileOrReportsTheError) {
    TestSupport::FaultServer server;
    TestSupport::TempDir dir;
    server.AddFile("/1/a.bin", "alpha");
    server.AddFile("/2/b.bin", std::string(100000, 'b'));
    TestSupport::WriteFile(dir / "list.txt", "a.bin 1 " + Md5("alpha") + "\n");

    DownloadOptions options;
    options.bases = {"127.0.0.1:1", server.baseUrl()};  // the first refuses connections
    options.dest = dir / "out";
    options.listFile = dir / "list.txt";
    options.files = {"b.bin:2:" + Md5(std::string(100000, 'b'))};
    options.terminal = false;
    std::ostringstream out2, err2;
    EXPECT_EQ(RunDownload(options, out2, err2), 0) << err2.str();
    EXPECT_EQ(TestSupport::ReadFile(dir / "out/a.bin"), "alpha");
    EXPECT_EQ(TestSupport::ReadFile(dir / "out/b.bin").size(), 100000u);
    EXPECT_NE(out2.str().find("files 2/2"), std::string::npos) << out2.str();

    options.bases = {server.baseUrl()};
    server.SetFault("/1/a.bin", TestSupport::FaultRule::Status(503));
    std::ostringstream out3, err3;
    EXPECT_EQ(RunDownload(options, out3, err3), 1);
    EXPECT_NE(err3.str().find("HTTP/1.1 503"), std::string::npos) << err3.str();

    options.listFile = dir / "missing.txt";
    std::ostringstream out4, err4;
    EXPECT_EQ(RunDownload(options, out4, err4), 1);
    EXPECT_NE(err4.str().find("missing.txt"), std::string::npos);
}

}  // namespace
