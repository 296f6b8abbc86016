// docs/game-modules.md's example, taken from the document as it stands and run as a reader would:
// its two C sources and its commands, against the built `hotboot`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/nginx_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// The fenced blocks of `language` in the section that begins with `heading`, in order.
std::vector<std::string> Blocks(const std::string& document, const std::string& heading, const std::string& language) {
    const auto start = document.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const auto end = document.find("\n## ", start + heading.size() + 1);
    const std::string section = document.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<std::string> blocks;
    const std::regex fence("```" + language + "\n([\\s\\S]*?)```");
    for (std::sregex_iterator it(section.begin(), section.end(), fence), last; it != last; ++it)
        blocks.push_back((*it)[1].str());
    return blocks;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(GameModulesDocumentTest, TheTenLineExampleRunsAsWritten) {
    const std::string document = ReadFile(HOTBOOT_SOURCE_DIR "/docs/game-modules.md");
    const auto sources = Blocks(document, "## Ten lines", "c");
    const auto commands = Blocks(document, "## Running it", "sh");
    ASSERT_EQ(sources.size(), 2u) << "the greeter and the renderer";
    ASSERT_EQ(commands.size(), 1u);

    TestSupport::TempDir dir;
    const fs::path work = dir.path() / "hello";
    WriteFile(work / "greeter.c", sources[0]);
    WriteFile(work / "renderer.c", sources[1]);
    // Port 8080 may be taken on this machine; everything else stays as written.
    const std::string port = std::to_string(TestSupport::FreeLoopbackPort());
    WriteFile(work / "run.sh", Replaced(commands[0], "8080", port));
    fs::create_directories(dir.path() / "bin");
    fs::create_symlink(TestSupport::HotbootBinary(), dir.path() / "bin" / "hotboot");

    const char* path = std::getenv("PATH");
    TestSupport::ProcessOptions options;
    options.timeoutSeconds = 180;
    const auto run = TestSupport::RunProcess(
        {"/usr/bin/env", "HOTBOOT_SRC=" HOTBOOT_SOURCE_DIR, "PATH=" + (dir.path() / "bin").string() + ":" + (path ? path : ""),
         "/bin/bash", "-c", "cd '" + work.string() + "' && bash run.sh"},
        options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("] hello from C"), std::string::npos) << run.err;

    // Without the renderer the loader loads neither module, and says which one is missing.
    fs::remove(work / "package" / "PelcarRenderer.dll");
    // On a port of its own: the script's server may still be going away.
    const std::string again = std::to_string(TestSupport::FreeLoopbackPort());
    WriteFile(work / "build.json", Replaced(ReadFile(work / "build.json"), "127.0.0.1:" + port, "127.0.0.1:" + again));
    TestSupport::BackgroundProcess server({TestSupport::HotbootBinary(), "serve", (work / "cdn").string(), "--port", again});
    ASSERT_NE(server.ReadLine().find(" at http"), std::string::npos);
    const auto alone = TestSupport::RunProcess({TestSupport::HotbootBinary(), "run", "--build", (work / "build.json").string(),
                                                "--package", (work / "package").string(), "--data",
                                                (work / "data").string(), "--until-entry", "--max-seconds", "60"},
                                               options);
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_NE(alone.err.find("[error] PelcarRenderer.dll is missing: neither "), std::string::npos) << alone.err;
    EXPECT_EQ(alone.err.find("hello from C"), std::string::npos);
}

}  // namespace
