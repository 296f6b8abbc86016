// Game code shows the launcher's consent screen in a `hotboot run` and answers it with taps through
// the engine's input: a link opens its document from the launcher bundle, the back button returns,
// and agreeing, refusing or closing stores the answer under "PelcarAgree".
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "framework/core/util.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

struct Answer {
    const char* linkWord;  // a word of the link tapped
    const char* document;  // the document it opens, as the launcher bundle is built from it
    const char* lastButton;
    const char* stored;  // "PelcarAgree" after the run
};
void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.lastButton; }

std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

// An application package whose game code is the consent driver, a served "versions.json" without
// an update, and a data directory in which "PelcarAgree" is 1 before the run unless it agrees.
class ConsentRunTest : public ::testing::TestWithParam<Answer> {
protected:
    void SetUp() override {
        server.AddFile("/versions.json",
                       R"({"and1.0.0": {"api": ["http://127.0.0.1:1/api"], "cdn": ["http://127.0.0.1:1/res"],
                                        "resv": 3, "appver": "1.0.0"}})");
        std::string build = UpdateBuild::BuildFile(server.baseUrl() + "/versions.json");
        const std::string http = R"("updateMethod": "Http")";
        build.replace(build.find(http), http.size(), R"("updateMethod": "None")");
        WriteFile(dir.path() / "build.json", build);

        const fs::path package = dir.path() / "package";
        fs::create_directories(package);
        fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / "PelcarRenderer.dll", package / "PelcarRenderer.dll");
        fs::copy_file(HOTBOOT_CONSENT_DRIVER_MODULE, package / "Assembly-Main.dll");
        for (const auto& entry : fs::directory_iterator(HOTBOOT_METADATA_DIR))
            fs::copy_file(entry.path(), package / entry.path().filename());
        UpdateBuild::WriteEntrySceneBundle(package / Framework::Util::GetPlatformName(),
                                           R"({"objects": [{"name": "Ready", "components": [{"type": "ConsentDriver"}]}]})");
        TestSupport::CopyLauncherBundle(package);
    }

    TestSupport::ProcessResult Hotboot(std::vector<std::string> args) {
        args.insert(args.begin(), TestSupport::HotbootBinary());
        return RunProcess(args);
    }
    std::string Setting(const std::string& key) {
        auto result = Hotboot({"settings", "get", key, "--data", data().string()});
        while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    fs::path data() const { return dir.path() / "data"; }

    TestSupport::TempDir dir;
    TestSupport::FaultServer server;
};

TEST_P(ConsentRunTest, TapsOnTheScreenOpenADocumentGoBackAndStoreTheAnswer) {
    const Answer& answer = GetParam();
    const bool agree = std::string(answer.lastButton) == "agree";
    fs::create_directories(data());
    if (!agree) {
        ASSERT_EQ(Hotboot({"settings", "set", "PelcarAgree", "1", "--data", data().string()}).exitCode, 0);
    }
    WriteFile(data() / "consent-taps", std::string(answer.linkWord) + "\n" + answer.lastButton + "\n");

    const auto run = Hotboot({"run", "--build", (dir.path() / "build.json").string(), "--package",
                              (dir.path() / "package").string(), "--data", data().string(), "--max-seconds", "60"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

    // The document's text comes from the launcher bundle; the title is the link's label.
    const std::string document = ReadFile(fs::path(HOTBOOT_SOURCE_DIR) / "data" / "launcher" / "documents" / answer.document);
    const std::string label = "《" + std::string(answer.linkWord) + "》";
    std::vector<std::string> expected = {"ConsentDriver: consent screen shown",
                                         "ConsentDriver: document " + label + " | " + OneLine(document),
                                         "ConsentDriver: back to 提示"};
    if (agree) expected.insert(expected.end(), {"ConsentDriver: define ran", "ConsentDriver: screen hidden"});
    EXPECT_EQ(UpdateBuild::Lines(run.out, "ConsentDriver: "), expected) << run.err;
    EXPECT_EQ(Setting("PelcarAgree"), answer.stored);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConsentRunTest,
                         ::testing::Values(Answer{"用户协议", "userCenter.txt", "agree", "1"},
                                           Answer{"隐私协议", "private.txt", "refuse", "0"},
                                           Answer{"实名认证", "immaturity.txt", "close", "0"}),
                         [](const auto& info) { return std::string(info.param.lastButton); });

}  // namespace
