// The crash matrix: `hotboot run` cut off on every write path of the update, by SIGKILL at a moment
// drawn from a seed or by a file-size limit (RLIMIT_FSIZE) at one of the path's writes, then
// started again to the entry scene, and the install checked (tests/faults/install_check.hpp). The
// files are served at a fixed rate, so each phase lasts long enough to be hit; where a kill lands
// moves with the machine's load, but every landing must give a correct install, so the verdict
// does not.
//
// What the design lets the next start fetch again, and what is checked:
// - the archive resumes from the bytes on disk: its next ranged request starts exactly there, and
//   a whole archive on disk is not fetched again;
// - a fresh install gets its files from the archive alone: no file of it is fetched on its own;
// - a file update fetches again only what the local manifest on disk did not list with the
//   release's entry when the run was cut (the files of at most one unlisted batch, and the bodies
//   in flight); a listed file is never fetched again.
// The bytes fetched beyond one clean install are counted as re-downloaded.
//
// HOTBOOT_FAULT_KILLS=N (default 3) cuts per path; HOTBOOT_FAULT_SEED=S repeats a run's moments;
// HOTBOOT_FAULT_WORKERS=W (default 4) installations are cut at once; HOTBOOT_FAULT_CLIENT=PATH
// cuts another build of the client. The table of the cuts is printed at the end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/apps/hotboot/update_build.hpp"
#include "tests/faults/child_process.hpp"
#include "tests/faults/install_check.hpp"
#include "tests/faults/release_fixture.hpp"
#include "tests/faults/throttled_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Faults::ReleaseFixture;
using Faults::ThrottledServer;
using Clock = std::chrono::steady_clock;

// Wide enough phases on loopback: the archive takes two or three seconds, a file update one or two.
constexpr std::uint64_t kBytesPerSecond = 2'500'000;
// Above what the settings store and the logs of one run write, so a limit hits the path's own file.
constexpr std::uint64_t kSmallestLimit = 96 * 1024;

struct Settings {
    int kills = 3;
    std::uint64_t seed = 0;
    int workers = 4;

    static Settings FromEnvironment() {
        Settings settings;
        if (const char* kills = std::getenv("HOTBOOT_FAULT_KILLS"))
            settings.kills = std::max(1, std::atoi(kills));
        if (const char* seed = std::getenv("HOTBOOT_FAULT_SEED"))
            settings.seed = std::strtoull(seed, nullptr, 10);
        else
            settings.seed = std::random_device{}() % 1000000 + 1;
        if (const char* workers = std::getenv("HOTBOOT_FAULT_WORKERS"))
            settings.workers = std::max(1, std::atoi(workers));
        return settings;
    }
};

bool IsArchive(const std::string& path) {
    return path.starts_with("/zip/");
}
// A file of a release fetched on its own: /VERSIONCODE/NAME, the manifests aside.
bool IsFileBody(const std::string& path) {
    return !path.starts_with("/zip/") && !path.ends_with("/db.bytes") && path != "/versions.json";
}
bool IsBody(const std::string& path) {
    return IsArchive(path) || IsFileBody(path);
}
std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The client under test: this build's, or the one HOTBOOT_FAULT_CLIENT names (another checkout's
// build, say); the releases are published by this build's either way.
std::string Client() {
    const char* client = std::getenv("HOTBOOT_FAULT_CLIENT");
    return client && *client ? client : TestSupport::HotbootBinary();
}

// One installation of the client with its own server: a data directory (empty, or a copy of an
// installed one), a build file whose lines serve the "versions.json" of release `resv`.
class Installation {
public:
    Installation(const ReleaseFixture& release, int resv, const std::optional<fs::path>& installed)
        : server(release.files(), kBytesPerSecond) {
        server.SetFile("/versions.json", release.VersionsFor(resv, server.baseUrl()));
        TestSupport::WriteFile(dir.path() / "build.json",
                               UpdateBuild::BuildFile(server.baseUrl() + "/versions.json"));
        if (installed) fs::copy(*installed, data(), fs::copy_options::recursive);
        _package = release.package();
    }
    fs::path data() const { return dir.path() / "data"; }
    fs::path res() const { return data() / "res"; }
    std::vector<std::string> Args(const std::vector<std::string>& answers, int maxSeconds = 120,
                                  bool untilEntry = true) const {
        std::vector<std::string> args = {Client(),        "run",
                                         "--build",       (dir.path() / "build.json").string(),
                                         "--package",     _package.string(),
                                         "--data",        data().string(),
                                         "--max-seconds", std::to_string(maxSeconds)};
        if (untilEntry) args.push_back("--until-entry");
        args.insert(args.end(), answers.begin(), answers.end());
        return args;
    }
    std::string Log(const std::string& name) const { return (dir.path() / name).string(); }
    void SetSetting(const std::string& key, const std::string& value) const {
        TestSupport::RunProcess(
            {Client(), "settings", "set", key, value, "--type", "string", "--data", data().string()});
    }

    TestSupport::TempDir dir;
    ThrottledServer server;
    fs::path out;  // the standard output of the run being cut

private:
    fs::path _package;
};

const std::string kRestartQuestion = "question: 检测到新模块加载，需要重启游戏";

// Where a cut landed, from what the disk, the server and the run's output show at that moment.
std::string PhaseAt(const Installation& at, const ReleaseFixture& release, int resv, bool fresh,
                    const std::string& out) {
    if (out.find("UpdateAgain 1: back to the update scene") != std::string::npos) {
        if (out.find(kRestartQuestion) != std::string::npos) return "restart question asked";
        const bool fetched =
            at.server.CompleteCount([](const std::string& path) { return path.ends_with(".dll"); }) > 0;
        return fetched ? "code image fetched, no question yet" : "second pass through the update";
    }
    std::string kind;
    for (const auto& line : UpdateBuild::Lines(out, "progress: "))
        kind = line.substr(10, line.find(' ', 10) - 10);
    if (kind == "files") {
        const auto changed = release.Changed(1, resv);
        const int done = at.server.CompleteCount(
            [&](const std::string& path) { return IsFileBody(path) && changed.count(NameOf(path)); });
        return done >= static_cast<int>(changed.size()) ? "after the last file" : "file transfer";
    }
    if (!fresh) return "before the file transfer";
    std::error_code ec;
    const bool archive = fs::exists(at.res() / "zipFile.zip", ec);
    const bool manifestLanded = fs::exists(at.res() / "zipfile", ec);
    if (manifestLanded) {
        const auto local = Faults::ReadLocalManifest(at.res());
        const auto* base = local ? local->pkgs.Find("base") : nullptr;
        const bool merged = base && !base->assets.empty();
        if (merged) return archive ? "merged, archive kept" : "merge and settings";
        return "archive manifest landed, not merged";
    }
    if (kind == "unpack") return "unpacking";
    if (kind == "archive" || at.server.BytesSent(IsArchive) > 0) return "archive download";
    return "before the update";
}

// A cut and its recovery, for the table.
struct Outcome {
    std::string path;
    std::string phase;
    int cuts = 0;
    bool recovered = false;
    bool corrupt = false;
    bool refetched = false;
    bool archiveLeft = false;  // the archive stayed on disk after its install
    std::uint64_t redownloaded = 0;
    std::string detail;
};

// What the disk held when a run was cut: the base of what the next start may fetch again.
struct AtCut {
    std::optional<Framework::Vcs::Packages> local;
    std::optional<std::uint64_t> archiveBytes;  // zipFile.zip's length, when there was one
    bool archiveSent = false;                   // the server had sent the whole archive
};

AtCut Capture(const Installation& at, const ReleaseFixture& release) {
    AtCut cut;
    cut.local = Faults::ReadLocalManifest(at.res());
    std::error_code ec;
    const auto size = fs::file_size(at.res() / "zipFile.zip", ec);
    if (!ec) cut.archiveBytes = size;
    std::uint64_t served = 0;
    for (const auto& request : at.server.requests())
        if (IsArchive(request.path) && request.method == "GET")
            served = std::max(served, request.rangeStart + request.sent);
    cut.archiveSent = served >= release.archiveSize();
    return cut;
}

// A moment of a run: `reached` is asked about every millisecond from the run's start; the kill
// follows `delay` seconds after it first answers true.
struct Moment {
    std::function<bool()> reached;
    double delay = 0;
};

using MomentMaker = std::function<Moment(Installation&, std::mt19937_64&)>;

double Uniform(std::mt19937_64& random, double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(random);
}

std::uint64_t UniformBytes(std::mt19937_64& random, std::uint64_t from, std::uint64_t to) {
    return std::uniform_int_distribution<std::uint64_t>(from, to)(random);
}

// The count of `names` present in `res` and written since `since`.
int WrittenSince(const fs::path& res, const std::set<std::string>& names, fs::file_time_type since) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(res, ec)) {
        if (!names.count(entry.path().filename().string())) continue;
        const auto written = fs::last_write_time(entry.path(), ec);
        count += !ec && written >= since;
    }
    return count;
}

// Runs the client until `moment`, then kills it. The run's output and where the kill landed go to
// `outcome`; false when the run ended before the moment came.
bool KillAt(Installation& at, const ReleaseFixture& release, int resv, bool fresh, bool code,
            const Moment& moment, Outcome& outcome, const std::string& logName) {
    // The code's second pass comes after the entry scene, so that run goes on past it.
    Faults::ChildProcess run(at.Args({"--yes"}, 120, !code), at.out, at.Log(logName + ".err"));
    const auto guard = Clock::now() + std::chrono::seconds(180);
    while (run.Running()) {
        if (moment.reached()) {
            std::this_thread::sleep_for(std::chrono::duration<double>(moment.delay));
            if (!run.Running()) return false;  // it ended within the delay
            run.Kill();
            outcome.phase = PhaseAt(at, release, resv, fresh, TestSupport::ReadFile(at.out));
            ++outcome.cuts;
            return true;
        }
        if (Clock::now() > guard) {
            run.Kill();
            outcome.detail += "a run stalled before its moment came\n";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A cut of the plan: where it aims, the start state, and how it cuts.
struct Cut {
    std::string path;
    bool fresh = true;  // from an empty data directory (release 1), else from release 1 installed
    int resv = 1;
    std::vector<MomentMaker> kills;      // one kill per run, in order
    std::optional<std::uint64_t> limit;  // or one run under this file-size limit
    bool archiveOnDisk = false;          // the whole archive placed in the data directory first
    bool code = false;                   // the code releases: the second pass and its restart question

    static Cut Kills(std::string path, bool fresh, int resv, std::vector<MomentMaker> kills) {
        return {std::move(path), fresh, resv, std::move(kills), std::nullopt, false, false};
    }
    static Cut Limited(std::string path, bool fresh, int resv, std::uint64_t limit,
                       bool archiveOnDisk = false) {
        return {std::move(path), fresh, resv, {}, limit, archiveOnDisk, false};
    }
    // From release 1 of the code installed: the run reaches the entry scene, goes back through the
    // update scene for release 2, fetches its image and asks for a restart.
    static Cut Restart(MomentMaker kill) {
        return {"restart question", false, 2, {std::move(kill)}, std::nullopt, false, true};
    }
};

// The published releases and the installations of their release 1, by kind.
struct Releases {
    const ReleaseFixture& assets;
    fs::path assetsInstalled;
    const ReleaseFixture& code;
    fs::path codeInstalled;
};

// Starts the client once more without a cut and checks the install and what it fetched again.
void Recover(Installation& at, const ReleaseFixture& release, const Cut& plan, const AtCut& cut,
             Outcome& outcome) {
    const int resv = plan.resv;
    const bool fresh = plan.fresh;
    const std::size_t mark = at.server.requests().size();
    const auto run = TestSupport::RunProcess(at.Args({"--yes"}));
    if (run.exitCode != 0) {
        outcome.corrupt = true;
        outcome.detail +=
            "the next start ended with " + std::to_string(run.exitCode) + "\n" + run.out + run.err;
    }
    if (plan.code && run.out.find("UpdateAgain 2: entry scene") == std::string::npos) {
        outcome.corrupt = true;
        outcome.detail += "the next start did not run the new code image\n" + run.out;
    }
    for (const auto& problem : Faults::CheckInstall(at.res(), release.Manifest(resv))) {
        (problem == Faults::kArchiveLeft ? outcome.archiveLeft : outcome.corrupt) = true;
        outcome.detail += problem + "\n";
    }

    const auto requests = at.server.requests();
    const auto target = Faults::EntriesOf(release.Manifest(resv));
    const auto listed =
        cut.local ? Faults::EntriesOf(*cut.local) : std::map<std::string, Framework::Vcs::Asset>{};
    bool firstArchiveRequest = true;
    for (std::size_t i = mark; i < requests.size(); ++i) {
        const auto& request = requests[i];
        if (request.method != "GET") continue;
        if (IsArchive(request.path)) {
            const std::uint64_t onDisk = cut.archiveBytes.value_or(0);
            if (firstArchiveRequest && request.rangeStart != onDisk &&
                !(cut.archiveSent && !cut.archiveBytes)) {
                outcome.refetched = true;
                outcome.detail += "the archive resumed at " + std::to_string(request.rangeStart) + " with " +
                                  std::to_string(onDisk) + " bytes on disk\n";
            }
            if (request.length > 0 &&
                (onDisk >= release.archiveSize() || (cut.archiveSent && !cut.archiveBytes))) {
                outcome.refetched = true;
                outcome.detail += "the archive was fetched again though it had been whole\n";
            }
            firstArchiveRequest = false;
        } else if (IsFileBody(request.path)) {
            const std::string name = NameOf(request.path);
            if (fresh) {
                outcome.refetched = true;
                outcome.detail += "a fresh install fetched " + name + " on its own\n";
                continue;
            }
            const auto record = listed.find(name);
            const auto wanted = target.find(name);
            if (record != listed.end() && wanted != target.end() &&
                record->second.md5 == wanted->second.md5) {
                outcome.refetched = true;
                outcome.detail += name + " was fetched again though the local manifest listed it\n";
            }
        }
    }
    std::uint64_t sent = 0;
    for (const auto& request : requests)
        if (request.method == "GET" && IsBody(request.path)) sent += request.sent;
    std::uint64_t needed = 0;
    if (fresh)
        needed = plan.archiveOnDisk ? 0 : release.archiveSize();
    else
        for (const auto& [name, size] : release.Changed(1, resv)) needed += size;
    outcome.redownloaded = sent > needed ? sent - needed : 0;
    outcome.recovered = !outcome.corrupt && !outcome.refetched && !outcome.archiveLeft;
}

Outcome Execute(const Releases& releases, const Cut& cut, std::uint64_t seed) {
    const ReleaseFixture& release = cut.code ? releases.code : releases.assets;
    const fs::path& installed = cut.code ? releases.codeInstalled : releases.assetsInstalled;
    Outcome outcome;
    outcome.path = cut.path;
    std::mt19937_64 random(seed);
    // The code's release 2 is published while its first run goes on (AfterTheEntryScene).
    Installation at(release, cut.code ? 1 : cut.resv,
                    cut.fresh ? std::nullopt : std::optional<fs::path>(installed));
    if (cut.archiveOnDisk) {
        fs::create_directories(at.res());
        TestSupport::WriteFile(at.res() / "zipFile.zip", release.files()->at("/zip/1/zipFile.zip"));
        at.SetSetting("zipPartVersion", "1");
        at.SetSetting("zipPartSize", std::to_string(release.archiveSize()));
    }
    if (cut.limit) {
        TestSupport::ProcessOptions limited;
        limited.fileSizeLimit = *cut.limit;
        const auto run = TestSupport::RunProcess(at.Args({"--answer", "confirm,close"}, 60), limited);
        outcome.phase = PhaseAt(at, release, cut.resv, cut.fresh, run.out);
        outcome.cuts = 1;
        outcome.detail += "file-size limit " + std::to_string(*cut.limit) + "\n";
    } else {
        for (std::size_t i = 0; i < cut.kills.size(); ++i) {
            at.out = at.Log("run" + std::to_string(i) + ".out");
            const Moment moment = cut.kills[i](at, random);
            if (!KillAt(at, release, cut.resv, cut.fresh, cut.code, moment, outcome,
                        "run" + std::to_string(i))) {
                if (outcome.cuts == 0) outcome.phase = "ended before the moment";
                break;
            }
        }
    }
    if (cut.code) at.server.SetFile("/versions.json", release.VersionsFor(cut.resv, at.server.baseUrl()));
    Recover(at, release, cut, Capture(at, release), outcome);
    return outcome;
}

// The moments of each path. A byte count is drawn over what is still to come, so that a later
// run of repeated kills is cut again.
MomentMaker ArchiveDownload(const ReleaseFixture& release) {
    return [&release](Installation& at, std::mt19937_64& random) {
        std::error_code ec;
        const std::uint64_t onDisk = fs::file_size(at.res() / "zipFile.zip", ec);
        const std::uint64_t left =
            ec || onDisk > release.archiveSize() ? release.archiveSize() : release.archiveSize() - onDisk;
        const std::uint64_t before = at.server.BytesSent(IsArchive);
        const std::uint64_t cut = UniformBytes(random, 0, left * 97 / 100);
        return Moment{[&at, before, cut] { return at.server.BytesSent(IsArchive) - before >= cut; }, 0};
    };
}

MomentMaker Unpacking(const ReleaseFixture& release) {
    return [&release](Installation& at, std::mt19937_64& random) {
        std::set<std::string> names(release.archiveEntries().begin(), release.archiveEntries().end());
        // Entries land in archive order, the archive's manifest last (after the merge).
        const int count = static_cast<int>(UniformBytes(random, 1, names.size()));
        const auto since = fs::file_time_type::clock::now();
        return Moment{[&at, names, count, since] { return WrittenSince(at.res(), names, since) >= count; },
                      0};
    };
}

// From the merge into the local manifest on: the archive's manifest written after it, and the
// settings writes that follow.
MomentMaker MergeAndSettings() {
    return [](Installation& at, std::mt19937_64& random) {
        const double delay = Uniform(random, 0, 0.15);
        return Moment{[&at] {
                          const auto local = Faults::ReadLocalManifest(at.res());
                          const auto* base = local ? local->pkgs.Find("base") : nullptr;
                          return base && !base->assets.empty();
                      },
                      delay};
    };
}

MomentMaker FileTransfer(const ReleaseFixture& release, int resv) {
    return [&release, resv](Installation& at, std::mt19937_64& random) {
        const auto local = Faults::ReadLocalManifest(at.res());
        const auto listed =
            local ? Faults::EntriesOf(*local) : std::map<std::string, Framework::Vcs::Asset>{};
        const auto target = Faults::EntriesOf(release.Manifest(resv));
        std::uint64_t left = 0;
        for (const auto& [name, size] : release.Changed(1, resv)) {
            const auto record = listed.find(name);
            if (record == listed.end() || record->second.md5 != target.at(name).md5) left += size;
        }
        const std::uint64_t cut = UniformBytes(random, 0, left * 97 / 100);
        const std::uint64_t before = at.server.BytesSent(IsFileBody);
        return Moment{[&at, before, cut] { return at.server.BytesSent(IsFileBody) - before >= cut; }, 0};
    };
}

// Right after the k-th time the local manifest was replaced during the file update.
MomentMaker ManifestBatches() {
    return [](Installation& at, std::mt19937_64& random) {
        // A run with files to fetch writes it at least twice: as the transfer starts and after the
        // last file.
        const int wanted = static_cast<int>(UniformBytes(random, 1, 2));
        const double delay = Uniform(random, 0, 0.005);
        struct Seen {
            std::uintmax_t inode = 0;
            std::int64_t modified = 0;
            int replaced = 0;
        };
        auto seen = std::make_shared<Seen>();
        return Moment{
            [&at, seen, wanted] {
                struct stat status {};
                if (::stat((at.res() / "tmp").c_str(), &status) != 0) return false;
                const std::int64_t modified = status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
                if (seen->inode != 0 && (status.st_ino != seen->inode || modified != seen->modified))
                    ++seen->replaced;
                seen->inode = status.st_ino;
                seen->modified = modified;
                return seen->replaced >= wanted;
            },
            delay};
    };
}

MomentMaker AfterTheLastFile(const ReleaseFixture& release, int resv) {
    return [&release, resv](Installation& at, std::mt19937_64& random) {
        const auto changed = release.Changed(1, resv);
        const int count = static_cast<int>(changed.size());
        return Moment{[&at, changed, count] {
                          return at.server.CompleteCount([&](const std::string& path) {
                              return IsFileBody(path) && changed.count(NameOf(path));
                          }) >= count;
                      },
                      Uniform(random, 0, 0.2)};
    };
}

// The second pass of the code. Once the entry scene of release 1 runs, release 2 is published and
// the game asked to go back through the update scene; the moment is then `reached`.
Moment AfterTheEntryScene(Installation& at, const ReleaseFixture& code, std::function<bool()> reached,
                          double delay) {
    auto published = std::make_shared<bool>(false);
    return Moment{
        [&at, &code, published, reached] {
            if (*published) return reached();
            if (TestSupport::ReadFile(at.out).find("UpdateAgain 1: entry scene") == std::string::npos)
                return false;
            at.server.SetFile("/versions.json", code.VersionsFor(2, at.server.baseUrl()));
            TestSupport::WriteFile(at.data() / "update-again", "");
            *published = true;
            return false;
        },
        delay};
}

// Once the new image has come: it is stored, listed and the question asked in the next moments.
MomentMaker CodeImageFetched(const ReleaseFixture& code) {
    return [&code](Installation& at, std::mt19937_64& random) {
        return AfterTheEntryScene(
            at, code,
            [&at] {
                return at.server.CompleteCount(
                           [](const std::string& path) { return path.ends_with(".dll"); }) > 0;
            },
            Uniform(random, 0, 0.15));
    };
}

// Anywhere from the start of the second pass.
MomentMaker SecondPass(const ReleaseFixture& code) {
    return [&code](Installation& at, std::mt19937_64& random) {
        return AfterTheEntryScene(
            at, code,
            [&at] {
                return TestSupport::ReadFile(at.out).find("UpdateAgain 1: back to the update scene") !=
                       std::string::npos;
            },
            Uniform(random, 0, 1.6));
    };
}

// Any moment of a whole start, for the repeated kills.
MomentMaker AnyMoment() {
    return [](Installation&, std::mt19937_64& random) {
        const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(Uniform(random, 0.2, 4.0)));
        return Moment{[due] { return Clock::now() >= due; }, 0};
    };
}

// The sizes of the local manifest while release 1 installed is updated to release 3: when the
// transfer starts (the records of the queued files left out) and when it ends.
struct ManifestSizes {
    std::uint64_t start = 0, end = 0;
};

ManifestSizes LocalManifestSizes(const ReleaseFixture& release, const fs::path& installed) {
    auto local = Faults::ReadLocalManifest(installed / "res");
    if (!local) return {};
    ManifestSizes sizes;
    sizes.end = local->CalculateSize();
    for (const auto& [name, size] : release.Changed(1, 3))
        for (const auto& [pkg, package] : local->pkgs)
            if (package.assets.Find(name)) local->pkgs.Find(pkg)->assets.Remove(name);
    sizes.start = local->CalculateSize();
    return sizes;
}

std::vector<Cut> Plan(const ReleaseFixture& release, const ReleaseFixture& code, const ManifestSizes& sizes,
                      const Settings& settings, std::mt19937_64& random) {
    std::vector<Cut> plan;
    for (int i = 0; i < settings.kills; ++i) {
        plan.push_back(Cut::Kills("archive download", true, 1, {ArchiveDownload(release)}));
        plan.push_back(Cut::Kills("unpacking", true, 1, {Unpacking(release)}));
        plan.push_back(Cut::Kills("merge and settings", true, 1, {MergeAndSettings()}));
        plan.push_back(Cut::Kills("file transfer", false, 2, {FileTransfer(release, 2)}));
        plan.push_back(Cut::Kills("manifest batches", false, 2, {ManifestBatches()}));
        plan.push_back(Cut::Kills("after the last file", false, 2, {AfterTheLastFile(release, 2)}));
        plan.push_back(Cut::Restart(i % 2 == 0 ? CodeImageFetched(code) : SecondPass(code)));
    }
    // Repeated kills before one clean run: through the archive, then anywhere in a start; and
    // through a file update.
    for (int i = 0; i < std::max(1, settings.kills / 2); ++i) {
        plan.push_back(Cut::Kills("repeated kills", true, 1,
                                  {ArchiveDownload(release), ArchiveDownload(release),
                                   AnyMoment(), AnyMoment()}));
        plan.push_back(Cut::Kills("repeated kills", false, 2,
                                  {FileTransfer(release, 2), ManifestBatches(), FileTransfer(release, 2)}));
    }
    // The file-size limit at one of the path's writes: the archive at a byte drawn from the seed,
    // the unpacking at the first entry above a drawn size, the file update at the first file above it
    // (above both manifests too).
    const std::uint64_t serverManifest = release.files()->at("/2/db.bytes").size();
    std::uint64_t largestInArchive = 0, largestChanged = 0;
    for (const auto& [name, asset] : Faults::EntriesOf(release.Manifest(1)))
        largestInArchive = std::max<std::uint64_t>(largestInArchive, asset.size);
    for (const auto& [name, size] : release.Changed(1, 2)) largestChanged = std::max(largestChanged, size);
    for (int i = 0; i < std::max(1, settings.kills / 4); ++i) {
        plan.push_back(Cut::Limited("file-size limit: archive", true, 1,
                                    UniformBytes(random, kSmallestLimit, release.archiveSize() - 1)));
        plan.push_back(Cut::Limited("file-size limit: unpacking", true, 1,
                                    UniformBytes(random, kSmallestLimit, largestInArchive - 1), true));
        plan.push_back(
            Cut::Limited("file-size limit: file transfer", false, 2,
                         UniformBytes(random, std::max({kSmallestLimit, serverManifest, sizes.end}) + 4096,
                                      largestChanged - 1)));
        // Release 3 changes small files only, and its server manifest is smaller than the local
        // manifest, so the limit cuts a batch's write of the local manifest, or the last one.
        plan.push_back(Cut::Limited("file-size limit: manifest batches", false, 3,
                                    UniformBytes(random, sizes.start + 1, sizes.end - 1)));
        plan.push_back(Cut::Limited("file-size limit: after the last file", false, 3, sizes.end - 1));
    }
    return plan;
}

// One row per path and landing: the installations cut (`runs`, each cut `cuts` times in all), how
// many the next start completed without a fault, and the faults: a corrupt install (a file missing
// or wrong, the local manifest contradicting the files, a temporary left, a next start that
// failed), an archive left on disk, more fetched again than the design allows; and the bytes
// fetched beyond one clean install.
void PrintTable(const std::vector<Outcome>& outcomes, const Settings& settings,
                const ReleaseFixture& release) {
    struct Row {
        int runs = 0, cuts = 0, recovered = 0, corrupt = 0, archiveLeft = 0, refetched = 0;
        std::uint64_t redownloaded = 0;
    };
    std::map<std::pair<std::string, std::string>, Row> rows;
    Row total;
    for (const auto& outcome : outcomes) {
        for (Row* row : {&rows[{outcome.path, outcome.phase}], &total}) {
            ++row->runs;
            row->cuts += outcome.cuts;
            row->recovered += outcome.recovered;
            row->corrupt += outcome.corrupt;
            row->archiveLeft += outcome.archiveLeft;
            row->refetched += outcome.refetched;
            row->redownloaded += outcome.redownloaded;
        }
    }
    std::printf("\ncrash matrix, seed %llu (HOTBOOT_FAULT_SEED=%llu repeats the moments), %d per path\n",
                static_cast<unsigned long long>(settings.seed),
                static_cast<unsigned long long>(settings.seed), settings.kills);
    std::printf("archive: %zu entries, its manifest \"zipfile\" the %zu-th\n",
                release.archiveEntries().size(), release.archiveManifestIndex() + 1);
    const auto print = [](const std::string& path, const std::string& phase, const Row& row) {
        std::printf("%-36s %-36s %5d %5d %9d %7d %7d %9d %14llu\n", path.c_str(), phase.c_str(), row.runs,
                    row.cuts, row.recovered, row.corrupt, row.archiveLeft, row.refetched,
                    static_cast<unsigned long long>(row.redownloaded));
    };
    std::printf("%-36s %-36s %5s %5s %9s %7s %7s %9s %14s\n", "path", "landed in", "runs", "cuts",
                "recovered", "corrupt", "archive", "refetched", "re-downloaded");
    for (const auto& [key, row] : rows) print(key.first, key.second, row);
    print("all", "", total);
    std::fflush(stdout);
}

TEST(CrashMatrix, EveryCutLeavesAnInstallThatTheNextStartCompletes) {
    const Settings settings = Settings::FromEnvironment();
    std::unique_ptr<ReleaseFixture> release, code;
    ASSERT_NO_THROW(release = std::make_unique<ReleaseFixture>());
    ASSERT_NO_THROW(code = std::make_unique<ReleaseFixture>(ReleaseFixture::Kind::Code));
    ASSERT_GT(release->archiveEntries().size(), 200u);

    // Release 1 installed by one clean start: the state the updates start from.
    for (const ReleaseFixture* published : {release.get(), code.get()}) {
        Installation first(*published, 1, std::nullopt);
        const auto run = TestSupport::RunProcess(first.Args({"--yes"}));
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        ASSERT_EQ(Faults::CheckInstall(first.res(), published->Manifest(1)), std::vector<std::string>{});
        fs::copy(first.data(), published->root() / "installed", fs::copy_options::recursive);
    }
    const Releases releases{*release, release->root() / "installed", *code, code->root() / "installed"};

    std::mt19937_64 random(settings.seed);
    const ManifestSizes sizes = LocalManifestSizes(*release, releases.assetsInstalled);
    std::uint64_t smallChanges = 0;
    for (const auto& [name, size] : release->Changed(1, 3)) smallChanges = std::max(smallChanges, size);
    const std::uint64_t serverManifest = release->files()->at("/3/db.bytes").size();
    // What a limit between the two sizes may cut besides the local manifest: the server manifest,
    // the files, and the settings store's log, which a run keeps below 64 KiB.
    ASSERT_GT(sizes.start, std::max({serverManifest, smallChanges, std::uint64_t{64 * 1024}}));
    const auto plan = Plan(*release, *code, sizes, settings, random);
    std::vector<std::uint64_t> seeds;
    for (std::size_t i = 0; i < plan.size(); ++i) seeds.push_back(random());
    std::vector<Outcome> outcomes(plan.size());
    std::atomic<std::size_t> next{0}, done{0};
    std::mutex progress;
    std::vector<std::thread> workers;
    for (int w = 0; w < settings.workers; ++w)
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < plan.size(); i = next++) {
                try {
                    outcomes[i] = Execute(releases, plan[i], seeds[i]);
                } catch (const std::exception& e) {
                    outcomes[i].path = plan[i].path;
                    outcomes[i].phase = "the cut could not be made";
                    outcomes[i].corrupt = true;
                    outcomes[i].detail = e.what();
                }
                // A line per cut on standard error, for the long runs.
                std::lock_guard lock(progress);
                std::fprintf(stderr, "cut %zu/%zu | %s | %s | cuts %d | %s%s%s%s | re-downloaded %llu\n",
                             ++done, plan.size(), outcomes[i].path.c_str(), outcomes[i].phase.c_str(),
                             outcomes[i].cuts, outcomes[i].recovered ? "recovered" : "NOT RECOVERED",
                             outcomes[i].corrupt ? ", corrupt" : "",
                             outcomes[i].refetched ? ", refetched" : "",
                             outcomes[i].archiveLeft ? ", archive left" : "",
                             static_cast<unsigned long long>(outcomes[i].redownloaded));
            }
        });
    for (auto& worker : workers) worker.join();
    PrintTable(outcomes, settings, *release);

    for (const auto& outcome : outcomes) {
        const std::string where = outcome.path + ", landed in " + outcome.phase +
                                  " (HOTBOOT_FAULT_SEED=" + std::to_string(settings.seed) + "):\n" +
                                  outcome.detail.substr(0, 3000);
        EXPECT_FALSE(outcome.corrupt) << where;
        EXPECT_FALSE(outcome.refetched) << where;
        EXPECT_FALSE(outcome.archiveLeft) << where;
    }
}

}  // namespace
