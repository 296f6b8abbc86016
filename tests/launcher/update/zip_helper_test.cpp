/*
 * Exercises packing and unpacking of zip archives against real files in a temporary folder.
 * Archives are written directly with libzip where a test needs names, types or damage that the
 * helper's own packing would not give, then unpacked at once, as a coroutine over frames, or on a
 * worker thread. The fixture's handlers record progress, completion and failure, and the tests
 * compare these with the files on disk. Two rules recur: an entry that is refused does not fail
 * the run, while a damaged archive does, and neither leaves partial files behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/empty.hpp"
#include "launcher/update/zip_helper.hpp"
#include "engine/platform/atomic_file.hpp"
#include "engine/platform/md5_digest.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// A name ending in '/' makes a directory entry, for which content is ignored. The strings must
// outlive the WriteArchive call, because libzip reads them without copying.
struct RawEntry {
    std::string name;
    std::string content;
    std::uint32_t unixMode = 0;  // 0: leave the attributes libzip picks
    bool stored = false;         // no compression
};

// An archive written entry by entry with whatever names and types the test wants, as a hostile
// server could send it.
void WriteArchive(const std::string& path, const std::vector<RawEntry>& entries) {
    int code = 0;
    // ZIP_TRUNCATE drops whatever an earlier archive at this path held, so the result has just the
    // given entries.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        zip_int64_t index;
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The last argument, 0, leaves the buffer owned by the caller. libzip reads it as late
            // as zip_close, which is why the loop refers to the entries and does not copy them.
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            // The raw flag stores the name's bytes as given, without guessing an encoding. With
            // the overwrite flag a repeated name replaces the earlier entry, so this helper cannot
            // produce duplicates.
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        }
        // libzip reports failure as -1, which has to be caught before the casts to unsigned below.
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        if (entry.stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (entry.unixMode) {
            // Zip keeps the Unix mode in the upper 16 bits of the external attributes. S_IFLNK |
            // 0777 is 0xA1FF, stored as 0xA1FF0000, and that is what marks an entry as a symbolic
            // link.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             entry.unixMode << 16);
        }
    }
    // The archive is written to disk only here, so errors in reading the sources or writing the
    // file show up at this call.
    ASSERT_EQ(zip_close(archive), 0);
}

// The records add up over all runs of one test. A test that unpacks more than once has to clear
// them or compare against what was there before.
class ZipHelperTest : public ::testing::Test {
protected:
    ZipHelperTest() {
        helper.ProgressChanged.Add([this](const ZipHelper::ProgressEventArgs& e) { progress.push_back(e.Percentage); });
        helper.progressCompleted.Add([this] { ++completed; });
        helper.progressFailed.Add([this](const std::string& why) { failures.push_back(why); });
    }
    TestSupport::TempDir dir;
    ZipHelper helper;
    std::vector<float> progress;
    int completed = 0;
    std::vector<std::string> failures;
};

TEST_F(ZipHelperTest, HostileEntriesAreRefusedAndTheRestIsWritten) {
    // The folder exists so that a write through the planted link could succeed; otherwise finding
    // it empty at the end would prove nothing.
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "dest");
    // A link planted in the destination by an earlier run must not carry writes out of it.
    fs::create_directory_symlink(dir / "outside", dir / "dest/planted");
    WriteArchive(dir / "hostile.zip", {
                                          {"good.ab", "good"},
                                          {"../escape.txt", "x"},
                                          {"sub/../../escape2.txt", "x"},
                                          {"/tmp/absolute.txt", "x"},
                                          {"..\\windows.txt", "x"},
                                          {"C:/drive.txt", "x"},
                                          {"link", "/etc/passwd", S_IFLNK | 0777},
                                          {"planted/through-link.txt", "x"},
                                          {"planted/new/through-link.txt", "x"},
                                          {"nested/dir/", ""},
                                          {"nested/dir/file.txt", "deep"},
                                          {"./dot.txt", "dot"},
                                      });
    // Refusing entries is not a failure: the run returns true, completes once and reports the
    // refused names separately.
    ASSERT_TRUE(helper.DecompressFile(dir / "hostile.zip", dir / "dest")) << helper.error();

    EXPECT_EQ(ReadFile(dir / "dest/good.ab"), "good");
    EXPECT_EQ(ReadFile(dir / "dest/nested/dir/file.txt"), "deep");
    EXPECT_EQ(ReadFile(dir / "dest/dot.txt"), "dot");
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape2.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
    EXPECT_FALSE(fs::exists(dir / "windows.txt"));
    EXPECT_FALSE(fs::exists(dir / "dest/link"));
    // exists follows links and is false for a dangling one, so the link itself is looked for as
    // well.
    EXPECT_FALSE(fs::is_symlink(dir / "dest/link"));
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    // Refused names are kept as spelled in the archive and in archive order. Entries below the
    // planted link are refused whether their parent folder exists already or would have to be
    // created.
    EXPECT_EQ(helper.refusedEntries(),
              (std::vector<std::string>{"../escape.txt", "sub/../../escape2.txt", "/tmp/absolute.txt", "..\\windows.txt",
                                        "C:/drive.txt", "link", "planted/through-link.txt",
                                        "planted/new/through-link.txt"}));
    EXPECT_EQ(completed, 1);
    // No temporary is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "dest")) {
        EXPECT_FALSE(Engine::AtomicFile::IsTemporaryName(entry.path().filename().string())) << entry.path();
    }
}

// With a list of expected entries, only those are written, each only with its listed size and
// digest; what was there before stays otherwise, and the skipped name passes without a word.
TEST_F(ZipHelperTest, ListedEntriesAloneAreWrittenAndOnlyWithTheirSizeAndDigest) {
    fs::create_directories(dir / "dest");
    WriteFile(dir / "dest/long.bin", "old long");
    WriteFile(dir / "dest/forged.bin", "old forged");
    WriteArchive(dir / "listed.zip", {
                                         {"good.bin", "good"},
                                         {"bomb.bin", std::string(1 << 20, '\0')},
                                         {"long.bin", std::string(1 << 20, 'l')},
                                         {"short.bin", "sh"},
                                         {"forged.bin", "evil"},
                                         {"manifest", "m"},
                                         {"dir/", ""},
                                     });
    const auto md5 = [](const std::string& text) { return Engine::Md5Digest::Of(text); };
    // Each value is the uncompressed size and the MD5. long.bin has 1048576 bytes against a listed
    // 5 and short.bin 2 against 5, so the size refuses both; forged.bin has the right 4 bytes but
    // the digest of other content. absent.bin is not in the archive, and its absence does not fail
    // the run.
    helper.listedEntries = std::unordered_map<std::string, ZipHelper::ListedEntry>{
        {"good.bin", {4, md5("good")}},
        {"long.bin", {5, ""}},
        {"short.bin", {5, ""}},
        {"forged.bin", {4, md5("good")}},
        {"absent.bin", {1, ""}},
    };
    // A skipped name is neither written nor counted as refused.
    helper.skippedEntries = {"manifest"};
    // Both passes expect identical lists, so the written and refused names must start afresh with
    // each run instead of adding up. The files left by the first pass do not change the second.
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "on a worker" : "at once");
        helper.onWorkerThread = worker;
        if (worker) {
            Engine::Player player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
            auto* host = Engine::GameObject::Create("host")->AddComponent<Framework::Empty>();
            auto routine = host->StartCoroutine(helper.DecompressFileAsync(dir / "listed.zip", dir / "dest"));
            // The wait is for the routine to end, not for completed, which the first pass has
            // already raised.
            ASSERT_TRUE(player.RunUntil([&] { return !routine.IsRunning(); }, 60));
        } else {
            ASSERT_TRUE(helper.DecompressFile(dir / "listed.zip", dir / "dest")) << helper.error();
        }
        EXPECT_EQ(helper.writtenEntries(), (std::vector<std::string>{"good.bin"}));
        // bomb.bin and dir/ are refused for not being listed, the others for a wrong size or
        // digest; the order is that of the archive.
        EXPECT_EQ(helper.refusedEntries(),
                  (std::vector<std::string>{"bomb.bin", "long.bin", "short.bin", "forged.bin", "dir/"}));
        EXPECT_EQ(ReadFile(dir / "dest/good.bin"), "good");
        // The old files survive because an entry replaces its target only once size and digest
        // have been found right.
        EXPECT_EQ(ReadFile(dir / "dest/long.bin"), "old long");
        EXPECT_EQ(ReadFile(dir / "dest/forged.bin"), "old forged");
        for (const char* absent : {"bomb.bin", "short.bin", "manifest", "dir"})
            EXPECT_FALSE(fs::exists(fs::path(dir / "dest") / absent)) << absent;
    }
    for (const auto& entry : fs::directory_iterator(dir / "dest"))
        EXPECT_FALSE(Engine::AtomicFile::IsTemporaryName(entry.path().filename().string())) << entry.path();
}

TEST_F(ZipHelperTest, AsyncUnpackingTakesOneEntryAFrameAndReportsAgainstTheArchiveSize) {
    // Compressible content: the fraction of uncompressed bytes over the archive size passes 1.
    std::string big(200000, 'a');
    WriteArchive(dir / "a.zip", {{"one.ab", big}, {"two.ab", big}, {"three.ab", "3"}});
    WriteFile(dir / "dest/two.ab", "old content that is replaced");
    Engine::Player player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
    auto* host = Engine::GameObject::Create("host")->AddComponent<Framework::Empty>();
    // A coroutine runs up to its first yield inside StartCoroutine, so one entry is done before
    // any frame.
    host->StartCoroutine(helper.DecompressFileAsync(dir / "a.zip", dir / "dest"));
    EXPECT_EQ(progress.size(), 1u) << "the first entry is written when the routine starts";
    player.RunFrame();
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_EQ(completed, 0);
    // These two frames cover the third entry and the completion; the test leaves open in which of
    // them completion comes.
    player.RunFrame();
    player.RunFrame();
    EXPECT_EQ(completed, 1);
    ASSERT_EQ(progress.size(), 3u);
    // Progress is uncompressed bytes so far over the size of the archive file. 200000 equal
    // letters deflate to far less, so the first entry alone passes 1, and a consumer must not take
    // the value for a fraction between 0 and 1.
    EXPECT_GT(progress[0], 1.0f);
    EXPECT_LT(progress[0], progress[1]);
    EXPECT_EQ(ReadFile(dir / "dest/two.ab"), big);
    EXPECT_EQ(ReadFile(dir / "dest/three.ab"), "3");
}

TEST_F(ZipHelperTest, AFrameBudgetUnpacksSeveralEntriesAFrameStillReportingEach) {
    WriteArchive(dir / "a.zip", {{"one.ab", "1"}, {"two.ab", "2"}, {"three.ab", "3"}});
    Engine::Player player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
    auto* host = Engine::GameObject::Create("host")->AddComponent<Framework::Empty>();
    // As long as the budget lasts, the routine takes the next entry without yielding. Left at its
    // default, as in the test before, it takes one entry a frame.
    helper.frameBudgetSeconds = 3600;  // far more than three tiny entries take
    host->StartCoroutine(helper.DecompressFileAsync(dir / "a.zip", dir / "dest"));
    // No frame has run yet: all three entries fit into the call that starts the routine, and each
    // still raises its own event.
    EXPECT_EQ(progress.size(), 3u);
    EXPECT_EQ(completed, 1) << "done before the first frame";
    EXPECT_EQ(ReadFile(dir / "dest/three.ab"), "3");
}

TEST_F(ZipHelperTest, OnAWorkerThreadTheFramesGoOnAndEveryEventComesOnTheMainThread) {
    std::string big(300000, 'b');
    // The refused entries sit between good ones, so the worker has to go on past them.
    WriteArchive(dir / "a.zip", {{"one.ab", big}, {"../escape.ab", "x"}, {"sub/two.ab", big}, {"/abs.ab", "x"},
                                 {"three.ab", "3"}});
    WriteFile(dir / "dest/one.ab", "old content that is replaced");
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> eventThreads;
    // These handlers join the ones from the constructor. They refer to a local vector, so the
    // helper must not raise events after this test's body ends.
    helper.ProgressChanged.Add([&](const ZipHelper::ProgressEventArgs&) { eventThreads.push_back(std::this_thread::get_id()); });
    helper.progressCompleted.Add([&] { eventThreads.push_back(std::this_thread::get_id()); });
    Engine::Player player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
    auto* host = Engine::GameObject::Create("host")->AddComponent<Framework::Empty>();
    helper.onWorkerThread = true;
    host->StartCoroutine(helper.DecompressFileAsync(dir / "a.zip", dir / "dest"));
    ASSERT_TRUE(player.RunUntil([&] { return completed > 0; }, 60));

    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(ReadFile(dir / "dest/one.ab"), big);
    EXPECT_EQ(ReadFile(dir / "dest/sub/two.ab"), big);
    EXPECT_EQ(ReadFile(dir / "dest/three.ab"), "3");
    EXPECT_FALSE(fs::exists(dir / "escape.ab"));
    EXPECT_EQ(helper.refusedEntries(), (std::vector<std::string>{"../escape.ab", "/abs.ab"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.back(), 1.0f) << "the uncompressed bytes over the archive size, as without the worker";
    // The worker and the frames are not in step, so the number of events is not fixed. What holds
    // is that progress does not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (auto id : eventThreads) EXPECT_EQ(id, mainThread);

    // The same archive without the worker ends on the same fraction.
    const float lastOnWorker = progress.back();
    helper.onWorkerThread = false;
    ASSERT_TRUE(helper.DecompressFile(dir / "a.zip", dir / "again"));
    EXPECT_FLOAT_EQ(progress.back(), lastOnWorker);
}

TEST_F(ZipHelperTest, OnAWorkerThreadADamagedArchiveFailsAndAStoppedRoutineLeavesNoTemporary) {
    Engine::Player player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
    auto* host = Engine::GameObject::Create("host")->AddComponent<Framework::Empty>();
    helper.onWorkerThread = true;
    // Stored without compression, so a changed byte still reads as data of the right length and
    // only the checksum can tell.
    WriteArchive(dir / "stored.zip", {{"one.ab", std::string(100000, 'x'), 0, true}, {"two.ab", "2"}});
    std::string bytes = ReadFile(dir / "stored.zip");
    // The local header takes 30 bytes and the name one.ab another 6, so without extra fields the
    // data begins at 36 and byte 40 is its fifth. XOR with a nonzero value is certain to change
    // it.
    bytes[40] = static_cast<char>(bytes[40] ^ 0x55);  // inside the first entry's data: its checksum fails
    WriteFile(dir / "bad.zip", bytes);
    host->StartCoroutine(helper.DecompressFileAsync(dir / "bad.zip", dir / "dest"));
    ASSERT_TRUE(player.RunUntil([&] { return !failures.empty(); }, 60));
    EXPECT_EQ(completed, 0);
    EXPECT_NE(helper.error().find("bad.zip"), std::string::npos) << helper.error();
    // The data is read before the checksum can fail, so a file under the final name would mean it
    // was put in place too early.
    EXPECT_FALSE(fs::exists(dir / "dest/one.ab"));

    // A host destroyed while the worker writes: it stops, nothing more is raised and nothing stays
    // half-written under a temporary name.
    std::vector<RawEntry> many;
    for (int i = 0; i < 500; ++i) many.push_back({"file" + std::to_string(i) + ".ab", std::string(100000, 'm')});
    WriteArchive(dir / "many.zip", many);
    failures.clear();
    // Cleared so that the wait below sees progress of this archive alone.
    progress.clear();
    host->StartCoroutine(helper.DecompressFileAsync(dir / "many.zip", dir / "dest"));
    // Some entries written, the worker in the middle of the others.
    const double archiveSize = static_cast<double>(fs::file_size(dir / "many.zip"));
    // Multiplying by the archive size turns progress back into uncompressed bytes. More than
    // 1000000 means over ten of the 500 files are done, with most of the 50000000 bytes still to
    // come.
    ASSERT_TRUE(player.RunUntil([&] { return !progress.empty() && progress.back() * archiveSize > 10 * 100000; }, 60));
    // Destroying the host ends its coroutine in mid-run, and the worker has to be stopped with it.
    Engine::Object::DestroyImmediate(host->gameObject());
    player.RunFrames(3);
    auto files = [&] {
        return std::distance(fs::directory_iterator(dir / "dest"), fs::directory_iterator());
    };
    // Baselines taken after the stop. If the worker were still running, the next three frames
    // could show more events or files.
    const auto raised = progress.size();
    const auto written = files();
    player.RunFrames(3);
    EXPECT_EQ(progress.size(), raised);
    // Fewer than 500 files shows that the stop really interrupted the work and did not come after
    // its end.
    EXPECT_LT(written, 500);
    EXPECT_EQ(files(), written) << "the worker has stopped";
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(failures.empty());
    for (const auto& entry : fs::recursive_directory_iterator(dir / "dest")) {
        EXPECT_FALSE(Engine::AtomicFile::IsTemporaryName(entry.path().filename().string())) << entry.path();
    }
}

TEST_F(ZipHelperTest, DamagedArchiveFailsWithAReasonAndNoCompletion) {
    WriteArchive(dir / "deflated.zip", {{"one.ab", std::string(100000, 'x')}, {"two.ab", "2"}});
    WriteArchive(dir / "stored.zip", {{"one.ab", std::string(100000, 'x'), 0, true}, {"two.ab", "2"}});
    // Returns a damaged copy and leaves the archive on disk intact, so stored.zip can serve two of
    // the cases.
    auto corrupt = [&](const std::string& file) {
        std::string bytes = ReadFile(dir / file);
        bytes[40] = static_cast<char>(bytes[40] ^ 0x55);  // inside the first entry's data
        return bytes;
    };
    struct Case {
        const char* what;
        std::string content;
    };
    // The cases fail at different stages. Plain text and the cut archive lack the central
    // directory, which a zip keeps at its end: stored.zip is over 100000 bytes and only 50000
    // remain. The same changed byte then upsets the decompression in one archive and the checksum
    // in the other.
    const Case cases[] = {
        {"not a zip", "plain text"},
        {"truncated", ReadFile(dir / "stored.zip").substr(0, 50000)},
        {"compressed data damaged", corrupt("deflated.zip")},
        {"checksum mismatch", corrupt("stored.zip")},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "bad.zip", c.content);
        // Cleared for each case, so that the count of one below means exactly one report per
        // failed run.
        failures.clear();
        EXPECT_FALSE(helper.DecompressFile(dir / "bad.zip", dir / "dest")) << c.what;
        EXPECT_EQ(failures.size(), 1u) << c.what;
        // The reason names the archive's full path, so a message in a log can be traced to its
        // file.
        EXPECT_NE(helper.error().find(dir / "bad.zip"), std::string::npos) << helper.error();
    }
    EXPECT_FALSE(helper.DecompressFile(dir / "absent.zip", dir / "dest"));
    // Checked once for the whole test: none of the failed runs above raised completion.
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(fs::exists(dir / "dest/one.ab"));
}

TEST_F(ZipHelperTest, CompressFolderRoundTripsTheTree) {
    WriteFile(dir / "src/b.txt", "bee");
    // b.txt is created before a.txt, so the sorted order expected below cannot come from the order
    // of creation.
    WriteFile(dir / "src/a.txt", std::string(300000, 'z'));
    WriteFile(dir / "src/sub/deep/c.txt", "see");
    // A file without content must still get an entry and come back as an empty file.
    WriteFile(dir / "src/sub/d.txt", "");
    // Dated two days back, so an archive that recorded the time of packing instead would be
    // noticed.
    fs::last_write_time(dir / "src/b.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    ASSERT_TRUE(helper.CompressFolder(dir / "src", dir / "out.zip")) << helper.error();
    EXPECT_EQ(completed, 1);
    ASSERT_FALSE(progress.empty());
    // Packing measures against the size of the input, so unlike unpacking it ends at exactly 1.
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);

    int code = 0;
    zip_t* archive = zip_open((dir / "out.zip").c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    std::vector<std::string> names;
    // The pointer from zip_get_name belongs to the archive and dies with zip_close, so each name
    // is copied into a string.
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names.push_back(zip_get_name(archive, i, 0));
    zip_stat_t stat;
    zip_stat(archive, "b.txt", 0, &stat);
    auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(stat.mtime);
    // The hour of slack covers the running time of the test and the two-second steps of zip
    // timestamps.
    EXPECT_GT(age, std::chrono::hours(47));
    zip_stat(archive, "a.txt", 0, &stat);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(stat.comp_size, 10000u);
    zip_close(archive);
    // Only files have entries; the folders sub and sub/deep are implied by the paths and are
    // created again on unpacking.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "sub/d.txt", "sub/deep/c.txt"}));

    ASSERT_TRUE(helper.DecompressFile(dir / "out.zip", dir / "back"));
    EXPECT_EQ(ReadFile(dir / "back/a.txt"), std::string(300000, 'z'));
    EXPECT_EQ(ReadFile(dir / "back/sub/deep/c.txt"), "see");
    EXPECT_EQ(ReadFile(dir / "back/sub/d.txt"), "");

    // An empty folder gives an archive without entries.
    std::filesystem::create_directories(dir / "nothing");
    // By default libzip leaves no file behind when an archive is closed without entries. The
    // unpacking that follows proves that one exists, since an absent archive fails.
    ASSERT_TRUE(helper.CompressFolder(dir / "nothing", dir / "empty.zip"));
    ASSERT_TRUE(helper.DecompressFile(dir / "empty.zip", dir / "from-empty"));
    EXPECT_TRUE(fs::is_empty(dir / "from-empty"));

    EXPECT_FALSE(helper.CompressFolder(dir / "absent", dir / "x.zip"));
    // A listed file that cannot be read fails the whole archive; it is not left out silently.
    // After either failure nothing remains at the output path.
    EXPECT_FALSE(helper.CompressFiles(std::vector<ZipHelper::Entry>{{"gone", dir / "absent-file", {}}}, dir / "x.zip"));
    EXPECT_FALSE(fs::exists(dir / "x.zip"));
}

}  // namespace
