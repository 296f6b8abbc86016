/*
 * Turns the "run" command line into one client run and its exit status. AddRunCommand fills a
 * shared RunOptions and hands it to RunClient, which loads the build file, copies its data into
 * static state of the launcher and engine, and drives a player until something quits it. Frame
 * hooks and a scene listener, installed before the first scene loads, record why and when the run
 * ended. Once the player's loop is over, the status and the closing line are worked out from those
 * records, and the static state is reset after the player is destroyed.
 */
#include "apps/hotboot/run_command.hpp"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "apps/hotboot/commands.hpp"
#include "apps/hotboot/dialog_press.hpp"
#include "apps/hotboot/printable.hpp"
#include "apps/hotboot/run_console.hpp"
#include "apps/hotboot/run_interrupt.hpp"
#include "apps/hotboot/run_preflight.hpp"
#include "apps/hotboot/run_progress.hpp"
#include "apps/hotboot/run_watchdog.hpp"
#include "apps/hotboot/run_screenshots.hpp"
#include "apps/hotboot/run_trace.hpp"
#include "apps/hotboot/usage_check.hpp"
#include "engine/game_object.hpp"
#include "engine/code/code_runtime.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/player.hpp"
#include "engine/reset_registry.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "framework/log/rd.hpp"
#include "framework/runtime/runtime.hpp"
#include "launcher/build_file.hpp"
#include "launcher/game.hpp"
#include "launcher/hy_brid_launch.hpp"
#include "launcher/launcher_scenes.hpp"
#include "launcher/network_lines.hpp"
#include "launcher/update/release_signature.hpp"
#include "launcher/update/updator.hpp"
#include "sdk/sdk_build_data.hpp"

namespace Hotboot {
namespace {

namespace fs = std::filesystem;

// The deployment data of the build file, where the launcher reads it.
void ApplyBuild(const BuildFile& build) {
    NetworkLines::productionLines = build.productionLines;
    NetworkLines::testLines = build.testLines;
    // The optional members replace the launcher's value only when the build names them; otherwise
    // the value already there stays.
    if (build.localTestServer) NetworkLines::localTestServer = *build.localTestServer;
    if (build.intranetCheck) NetworkLines::intranetCheckUrl = *build.intranetCheck;
    if (build.accountService) Game::defaultSdkRequestUrl = *build.accountService;
    Game::UseReportingBuildData(build);
    Game::updateConcurrency = build.updateConcurrency;
    // The marquee list lies beside "versions.json" on line 1 of the test servers.
    std::string marquee = build.testLines[0];
    // Keeps everything up to and including the last slash, so "base/test/versions.json" becomes
    // "base/test/" and the list "base/test/tickers.json". Text without a slash is kept whole.
    if (auto slash = marquee.rfind('/'); slash != std::string::npos) marquee.resize(slash + 1);
    Game::defaultRunMarqueeUrl = marquee + "tickers.json";
}

Engine::ApplicationConfig ApplicationFor(const BuildFile& build, const RunOptions& options) {
    Engine::ApplicationConfig config;
    // Both paths are made absolute, so they keep their meaning if the working directory changes
    // later.
    config.persistentDataPath = fs::absolute(options.data).string();
    config.dataPath = fs::absolute(options.package).string();
    // A package file is the Android package ZIP, whose built-in assets lie under "assets".
    std::error_code error;
    config.streamingAssetsPath =
        fs::is_regular_file(options.package, error) ? "jar:file://" + config.dataPath + "!/assets" : config.dataPath;
    config.version = build.applicationVersion;
    // Any platform other than Android runs as the Linux player.
    config.platform = build.runtimeConfiguration->platform == Framework::RuntimeConfiguration::Platform::Android
                          ? Engine::RuntimePlatform::Android
                          : Engine::RuntimePlatform::LinuxPlayer;
    return config;
}

// Where answers come from: the list in order, always confirm, or the user on a terminal; close
// once nothing else answers.
class Answers {
public:
    // Keeps references to the options and both streams, so they must outlive this object. An
    // explicit interactive option overrides the terminal test on standard input.
    Answers(const RunOptions& options, std::istream& in, std::ostream& out)
        : _options(options), _in(in), _out(out),
          _interactive(options.interactive.value_or(::isatty(STDIN_FILENO) == 1)) {}

    // The sources are tried in a fixed order: --yes, the answer list, the terminal, then close.
    // The second field of the answer is true only for a line the user typed.
    DialogPress::Answer Next() {
        if (_options.yes) return {true, false};
        // A given list is final, even on a terminal: once it is used up, each further question is
        // closed. With one "confirm" in it, the first call confirms and moves _next to 1; the
        // second finds 1 < 1 false and closes.
        if (_options.answers)
            return {_next < _options.answers->size() && (*_options.answers)[_next++] == "confirm", false};
        if (!_interactive) return {false, false};
        _out << "answer [confirm/close]: " << std::flush;
        std::string line;
        // End of input counts as close, and not as a typed answer.
        if (!std::getline(_in, line)) return {false, false};
        // Anything but these four words closes, including an empty line or "Yes" with a capital.
        return {line == "confirm" || line == "c" || line == "y" || line == "yes", true};
    }

private:
    const RunOptions& _options;
    std::istream& _in;
    std::ostream& _out;
    bool _interactive;
    std::size_t _next = 0;
};

// The status of a run that reached the entry scene with --until-entry: 0, or 1 when a game-code
// image did not load.
int EntryStatus() { return HyBridLaunch::lastRun().gameCodeLoaded ? 0 : kRunFailed; }

// The key that game code must be signed with; false (with the line written) when it is no key.
bool ApplyCodeSigning(const BuildFile& build, std::ostream& err) {
    // Cleared first, so that a key set earlier in this process does not stay trusted when this
    // build names none.
    Engine::CodeRuntime::ClearTrustedKey();
    Engine::CodeRuntime::SetUnsignedAllowed(build.loadUnsignedCode);
    // A build without a key is no error: the run goes on with a warning and no trusted key.
    if (!build.codeSigningKey) {
        err << "hotboot run: warning: build file " << build.source
            << ": no \"codeSigningKey\", so no game code will load" << std::endl;
        return true;
    }
    std::string problem;
    if (!Engine::CodeRuntime::SetTrustedKey(*build.codeSigningKey, &problem)) {
        err << "hotboot run: build file " << build.source << ": member \"codeSigningKey\": " << problem
            << " in PEM text" << std::endl;
        return false;
    }
    return true;
}

// The key releases must be signed with, when the build names one; false (with the line written)
// when it is no key.
bool ApplyReleaseSigning(const BuildFile& build, std::ostream& err) {
    // Cleared for the same reason as the code key; here a build that names no key passes without a
    // warning.
    ReleaseSignature::ClearTrustedKey();
    std::string problem;
    if (build.releaseSigningKey && !ReleaseSignature::SetTrustedKey(*build.releaseSigningKey, &problem)) {
        err << "hotboot run: build file " << build.source << ": member \"releaseSigningKey\": " << problem
            << " in PEM text" << std::endl;
        return false;
    }
    return true;
}

// An empty path means no log was asked for. A failed write is reported but leaves the run's status
// as it is.
void WriteRunLog(const std::string& path, std::ostream& err) {
    if (path.empty()) return;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The one test after this covers a failed open as well, because a stream that did not open
    // stays in its failed state.
    file << Framework::Log::RD::GetLog().value_or("");
    if (!file) err << "hotboot run: cannot write the run log " << path << std::endl;
}

// Only the exact value "manual" counts; an unset variable or any other text keeps the real clock.
bool ManualClockAsked() {
    const char* clock = std::getenv("HOTBOOT_CLOCK");
    return clock && std::string_view(clock) == "manual";
}

// Always two decimals: 3.14159 becomes "3.14".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

// Serves both the watchdog and the closing line. RunClient cuts "hotboot run: " off the front by
// its length, so the two must change together.
std::string StalledLine(double maxSeconds) {
    std::ostringstream line;
    line << "hotboot run: stopped after " << maxSeconds << " seconds without reaching an end (--max-seconds)";
    return line.str();
}

// A question's text on one line.
std::string QuestionText(const std::string& description) {
    std::string text;
    for (char c : description) text += c == '\n' ? std::string(" ") : std::string(1, c);
    return text;
}

// The separator goes before each name once there is text: "a" and "b" give "a, b", and an empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// Works in three stages: preparation, where each failure writes its own line and returns
// kRunFailed; the block in which the player lives; and the reset and closing line once that block
// has ended.
int RunClient(const RunOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    BuildFile build;
    try {
        build = BuildFile::Load(options.buildFile);
    } catch (const BuildFileError& error) {
        err << "hotboot run: " << error.what() << std::endl;
        return kRunFailed;
    }
    for (const auto& warning : build.warnings) err << "hotboot run: warning: " << warning << std::endl;
    // Sits in its own try block because it can reject the build with the same error type after the
    // file itself has loaded.
    try {
        ApplySdkBuild(build);
    } catch (const BuildFileError& error) {
        err << "hotboot run: " << error.what() << std::endl;
        return kRunFailed;
    }
    // Each call writes its own error line; when the first fails, the second is not run.
    if (!ApplyCodeSigning(build, err) || !ApplyReleaseSigning(build, err)) return kRunFailed;
    std::error_code error;
    // With the error code overload, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!fs::exists(options.package, error)) {
        err << "hotboot run: package " << options.package << " does not exist" << std::endl;
        return kRunFailed;
    }
    const bool android = build.runtimeConfiguration->platform == Framework::RuntimeConfiguration::Platform::Android;
    // ApplicationFor forms a jar address for any regular file without looking at the platform, so
    // this test is what limits package files to Android builds.
    if (fs::is_regular_file(options.package, error) && !android) {
        err << "hotboot run: package " << options.package
            << " is a file; only an Android build (runtime configuration \"platform\": \"Android\") reads its "
               "package ZIP"
            << std::endl;
        return kRunFailed;
    }
    fs::create_directories(options.data, error);
    // The error code is tested, not the return value, which is also false when the directory
    // already exists.
    if (error) {
        err << "hotboot run: cannot create the data directory " << options.data << ": " << error.message() << std::endl;
        return kRunFailed;
    }
    if (!options.device.empty()) {
        std::string problem;
        if (!Engine::DeviceProfile::Use(options.device, &problem)) {
            err << "hotboot run: device " << options.device << ": " << problem << std::endl;
            return kRunFailed;
        }
    }
    for (const auto& warning : PreflightWarnings(build, options.package, fs::path(options.data) / "res"))
        err << "hotboot run: warning: " << warning << std::endl;
    Engine::Application::Configure(ApplicationFor(build, options));
    // Without its settings an installed client would take itself for a fresh install.
    if (std::string problem; !Engine::PlayerPrefs::Open(&problem)) {
        err << "hotboot run: " << problem << std::endl;
        return kRunFailed;
    }
    ApplyBuild(build);

    // Declared outside the block because both are used after the player has been destroyed.
    int status = kRunFailed;
    std::string closing;  // the run's last line, without "hotboot run: "
    {
        // Declared before the player, so that they also watch the player's teardown, and the
        // player's threads leave the signals to the interrupt's.
        RunInterrupt interrupt;
        std::unique_ptr<RunWatchdog> watchdog;
        Engine::Player player(Engine::PlayerOptions{
            .clock = ManualClockAsked() ? Engine::ClockKind::Manual : Engine::ClockKind::Real, .frameRateCap = 60});
        interrupt.Wake(player.wakeHandle());
        Framework::InstallRuntime(player);
        // Before the scenes, and gone before the player, so that it closes inside the player's clock.
        std::string traceProblem;
        const auto trace = RunTrace::Start(player, options.trace, traceProblem);
        // A missing trace is a failure only when a path was given.
        if (!options.trace.empty() && !trace) {
            err << "hotboot run: cannot write the trace " << Printable(options.trace) << ": " << traceProblem << std::endl;
            return kRunFailed;
        }

        // Comparing addresses tells whether the caller passed the real standard output; a string
        // stream is never treated as a terminal, even when the process has one.
        const bool progressOnTerminal = &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
        // Shared, so that the delegate added to an update controller can hold a weak reference to
        // it. The clock function refers to the player, which is declared earlier and so outlives
        // this variable.
        auto progress = std::make_shared<RunProgress>(out, progressOnTerminal, [&player] { return player.RealtimeNow(); });
        RunConsole console({.quiet = options.quiet,
                            .logFile = options.logFile,
                            .colour = &err == &std::cerr && RunConsole::WantsColour(),
                            .sharesTerminalWithProgress = progressOnTerminal && ::isatty(STDERR_FILENO) == 1},
                           err, *progress);
        std::string problem;
        if (!console.Open(problem)) {
            err << "hotboot run: " << problem << std::endl;
            return kRunFailed;
        }

        // Declared before the dialog press, whose callback refers to it.
        Answers answers(options, in, out);
        // Each question is answered by a tap on the update dialog, as a player answers it.
        DialogPress press(player, [&answers] { return answers.Next(); }, options.retries, out, err);
        // The raw pointer stays valid because the press is declared after the progress and is
        // destroyed before it.
        press.SetMakeRoom([raw = progress.get()] { raw->EndLine(); });

        // Stays empty until the entry scene loads; --until-entry, the final status and the closing
        // line all depend on it.
        std::optional<long long> entryFrame;
        double entrySeconds = 0;
        // A scene loaded since the followed update controller was found (another may come with it).
        bool sceneLoadedSinceFollowed = false;
        // Kept under a name because the same delegate is needed to remove the listener after the
        // run.
        const Engine::Delegate<void(Engine::Scene&)> onSceneLoaded = [&](Engine::Scene& scene) {
            // The entry scene is the first that comes from a scene bundle.
            if (!entryFrame && scene.buildIndex() < 0) {
                // Only the first such scene is recorded, so later bundle scenes do not move the
                // frame or the time.
                entryFrame = player.frameCount();
                entrySeconds = player.RealtimeNow();
            }
            // Set for built-in scenes as well, since any scene may bring an update controller.
            sceneLoadedSinceFollowed = true;
        };
        Engine::SceneManager::AddSceneLoadedListener(onSceneLoaded);
        // Declared outside the branches that fill them, so that the connections last as long as
        // the run and not just to the end of an if block.
        Engine::Connection entryWatch, stallWatch;
        if (options.untilEntry) {
            // Two frames on, every component of the entry scene has started.
            entryWatch = player.AddFrameHook([&] {
                // An entry scene loaded in frame 100 ends the run from frame 102 on.
                if (entryFrame && player.frameCount() >= *entryFrame + 2) player.Quit(EntryStatus());
            });
        }
        // The signal is turned into a quit here, on a frame of the player. The status follows the
        // shell convention of 128 plus the signal number, so SIGINT (2) gives 130. A quit already
        // under way is not asked for again.
        const Engine::Connection interruptWatch = player.AddFrameHook([&] {
            if (interrupt.signal() != 0 && !player.quitRequested()) player.Quit(128 + interrupt.signal());
        });
        bool stalled = false;
        // A limit of 0 means none: no watchdog is made, and the pointer stays null.
        if (options.maxSeconds > 0) {
            watchdog =
                std::make_unique<RunWatchdog>(options.maxSeconds, player.wakeHandle(), StalledLine(options.maxSeconds));
            stallWatch = player.AddFrameHook([&] {
                // When something else has already asked to quit, that reason stands and the run is
                // not marked as stalled.
                if (!watchdog->expired() || player.quitRequested()) return;
                stalled = true;
                player.Quit(kRunFailed);
            });
        }

        // Game-code modules that only the release on the CDN can bring: checked once its manifest is
        // known (the update's display moves on to the files).
        auto unprovided = std::make_shared<std::vector<std::string>>(
            ModulesNotInstalled(options.package, fs::path(options.data) / "res"));
        // Warns at most once per run, because the list is cleared after use. The list is shared,
        // since this function is copied into the delegate of every followed controller and
        // clearing it through one copy must show in the others.
        const auto checkModules = [unprovided, &err, raw = progress.get()](AssetsController& controller) {
            // A manifest without packages counts as not known yet, so the check waits for a later
            // display change.
            if (unprovided->empty() || controller.display().phase != AssetsController::Phase::UpdatingFiles ||
                !controller.updator || controller.updator->remoteDB.pkgs.size() == 0)
                return;
            const auto warnings = UnpublishedModuleWarnings(*unprovided, controller.updator->remoteDB);
            unprovided->clear();
            // Ends the progress line first, so that the warnings do not run into it.
            raw->EndLine();
            for (const auto& warning : warnings) err << "hotboot run: warning: " << warning << std::endl;
        };

        // Follows each update controller that appears (one per update scene).
        Engine::Handle<AssetsController> followed;
        // Looks for a controller while none is followed, and again once a scene has loaded since
        // the last one was found.
        const Engine::Connection progressWatch = player.AddFrameHook([&] {
            // Searching the scene every frame would cost each frame of a transfer.
            if (followed && !sceneLoadedSinceFollowed) return;
            auto* controller = FindUpdateController();
            // Subscribing again to the controller already followed would report its changes twice.
            // The flag stays set in this case, so the search goes on in later frames until a
            // different controller turns up.
            if (!controller || controller == followed.Get()) return;
            followed = controller;
            sceneLoadedSinceFollowed = false;
            controller->DisplayChanged.Add(Engine::Delegate<void(const AssetsController::Display&)>(
                std::weak_ptr<RunProgress>(progress),
                [raw = progress.get(), checkModules, handle = Engine::Handle<AssetsController>(controller)](
                    const AssetsController::Display& display) {
                    raw->Observe(display);
                    // The handle is asked each time instead of keeping a plain pointer, and the
                    // module check is left out when it yields nothing.
                    if (auto* shown = handle.Get()) checkModules(*shown);
                }));
        });
        const auto screenshots = RunScreenshots::Start(player, options.screenshots, err);

        // Scenes are registered and loaded only after the listener and hooks are in place, so that
        // the first scene load is seen too.
        RegisterLauncherScenes({build.platform, build.runtimeConfiguration, build.splash});
        std::optional<std::string> exception;
        try {
            Engine::SceneManager::LoadScene(0);
            status = player.Run();
        } catch (const std::exception& e) {
            // The message is kept instead of letting the exception leave, so that the listener is
            // still removed and the run log and closing line are still written.
            exception = e.what();
            status = kRunFailed;
        }
        // Read once, so that the status and the closing line agree even if a signal arrives
        // between them.
        const int interrupted = interrupt.signal();
        const bool answerQuit = press.answerQuit() && !interrupted;
        // Later assignments win, so the order of these lines is the ranking: a signal overrides
        // everything, and a stall or used-up retries override a closed question.
        if (answerQuit) status = kRunAnswerQuit;
        if (stalled || press.gaveUp()) status = kRunFailed;
        // With --until-entry, reaching the entry scene decides the result, not the status the
        // client quit with, unless the run stalled, was closed by an answer or ran out of retries.
        if (options.untilEntry && entryFrame && !stalled && !answerQuit && !press.gaveUp()) status = EntryStatus();
        if (interrupted) status = 128 + interrupted;
        // The listener refers to local variables of this block, so it must be gone before they
        // are.
        Engine::SceneManager::RemoveSceneLoadedListener(onSceneLoaded);
        WriteRunLog(options.runLog, err);

        progress->EndLine();
        if (interrupted) {
            closing = RunInterrupt::Describe(interrupted);
        } else if (exception) {
            closing = *exception;
        } else if (press.gaveUp()) {
            closing = *press.gaveUp();
        } else if (stalled) {
            // Drops the prefix, which the last line of the run adds again for every kind of
            // ending.
            closing = StalledLine(options.maxSeconds).substr(std::string_view("hotboot run: ").size());
        } else if (answerQuit) {
            closing = "the question \"" + QuestionText(press.closedQuestion()) +
                      "\" was answered with close, so the client quit";
        } else if (entryFrame && status == 0) {
            // Reached only with status 0. The count picks the noun: "1 file" but "3 files".
            const auto fetched = progress->fetched();
            closing = "entry scene reached in " + Seconds(entrySeconds) + " s (fetched " +
                      std::to_string(fetched.files) + (fetched.files == 1 ? " file, " : " files, ") +
                      HumanBytes(fetched.bytes) + ")";
        } else if (entryFrame && !HyBridLaunch::lastRun().gameCodeLoaded) {
            // Names the failed images when there are any and adds the console's last error in
            // brackets when there is one; either part may be missing.
            const auto& failed = HyBridLaunch::lastRun().failed;
            closing = "the entry scene opened, but the game code did not load" +
                      (failed.empty() ? std::string() : ": " + Joined(failed) + " failed") +
                      (console.lastError().empty() ? std::string() : " (" + console.lastError() + ")");
        } else if (entryFrame) {
            closing = "the game quit with status " + std::to_string(status) + " in the entry scene" +
                      (console.lastError().empty() ? std::string() : ": " + console.lastError());
        } else if (status == 0) {
            closing = "the client quit before reaching the entry scene";
        } else {
            closing = "the client quit with status " + std::to_string(status) + " before reaching the entry scene" +
                      (console.lastError().empty() ? std::string() : ": " + console.lastError());
        }
    }
    // Runs after the block, when the player, its hooks and the watchers no longer exist to use the
    // state being reset.
    Engine::ResetRegistry::ResetAll();
    // Passed through Printable because the text can contain exception messages and question texts
    // from the client.
    err << "hotboot run: " << Printable(closing) << std::endl;
    return status;
}

// The options live in shared pointers because parsing happens after this function has returned:
// the parser writes into them by reference, and the callback's copies keep them alive.
void AddRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    auto answerList = std::make_shared<std::string>();
    auto* command = app.add_subcommand("run", "Start the client: from the built-in scenes to the game code's entry scene");
    command->add_option("--build", options->buildFile, "The build file (JSON)")->required();
    command->add_option("--package", options->package, "The application package: the built-in asset directory")
        ->required();
    command->add_option("--data", options->data, "The persistent data directory")->required();
    command->add_option("--device", options->device, "Device profile by name or JSON file");
    auto* answer = command->add_option("--answer", *answerList, "Answers to the questions in order: confirm,close,...");
    auto* yes = command->add_flag("--yes", options->yes, "Confirm every question");
    // Giving both is a usage error, so Answers never has to choose between them.
    answer->excludes(yes);
    command->add_flag("--until-entry", options->untilEntry, "End once the entry scene has opened and started");
    command->add_option("--run-log", options->runLog, "Write the run log to FILE at exit");
    command->add_option("--max-seconds", options->maxSeconds,
                        "End a run that has not ended after N seconds, whatever the client is doing")
        ->check(CLI::NonNegativeNumber);
    // The default shown in the help is the one RunOptions starts with.
    command
        ->add_option("--retries", options->retries,
                     "How often --yes or --answer confirms the same retry question (waiting 1, 2, 4... s first) "
                     "before the run fails; answers typed on a terminal are not limited")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    command->add_flag("--quiet", options->quiet, "Show only the warnings and errors of the client's log");
    command->add_option("--log-file", options->logFile, "Write the whole log of the client to FILE");
    command->add_option("--screenshots", options->screenshots,
                        "Write a PNG of the screen into DIR as windows and dialogs open and close and the update "
                        "progresses");
    auto* trace = command->add_option(
        "--trace", options->trace,
        "Write the run as a trace (Chrome Trace Event JSON, for Perfetto or chrome://tracing) to FILE as it goes");
    command->callback([options, answerList, answer, trace, command] {
        // Counts occurrences instead of testing for empty text, so an explicitly empty path is
        // checked too.
        if (trace->count() > 0)
            if (const auto problem = TracePathProblem(options->trace)) {
                FailUsage(*command, "--trace " + options->trace + ": " + *problem);
                // Leaves before the client starts, so SetExitCode below is not reached.
                return;
            }
        if (answer->count() > 0) {
            std::vector<std::string> list;
            std::stringstream items(*answerList);
            std::string item;
            // Empty items are skipped, so "confirm,,close" gives two answers. Any other word
            // throws, and the client does not start.
            while (std::getline(items, item, ','))
                if (item == "confirm" || item == "close")
                    list.push_back(item);
                else if (!item.empty())
                    throw CLI::ValidationError("--answer", "each answer is confirm or close, not \"" + item + "\"");
            // Set even when the list came out empty; Answers then closes every question instead of
            // asking on the terminal.
            options->answers = std::move(list);
        }
        // The callback returns nothing, so the status of the run is handed on through SetExitCode.
        SetExitCode(RunClient(*options, std::cin, std::cout, std::cerr));
    });
}

}  // namespace Hotboot
