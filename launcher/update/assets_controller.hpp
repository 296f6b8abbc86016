#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/texture2d.hpp"
#include "engine/platform/math_types.hpp"
#include "framework/event/event_info.hpp"
#include "launcher/update/assets_base.hpp"
#include "launcher/update/check_zip_assets.hpp"
#include "launcher/update/zip_file_start.hpp"
#include "launcher/update/zip_helper.hpp"

class Extractor;
class Updator;

// The update scene's controller: extracts the built-in manifest, has the remote configuration
// fetched, checks the application version, then downloads and unpacks the first-package archive or
// lets the update driver fetch the changed files, showing progress, speed and sizes, and leaves for
// the code loader (or the entry scene when the game code is already loaded). Main thread.
class AssetsController : public AssetsBase {
public:
    // True once the first-package archive download has been started in this run (see
    // launcher/update/zip_file_start.hpp).
    static inline bool& StartZipFile = ZipFileStart::started;
    // True once a first-package archive has been unpacked in this process: it is never fetched
    // again in it, whatever the settings say.
    static inline bool ArchiveUnpacked = false;

    // Settings entries.
    static constexpr std::string_view DownloadZipFinishKey = "downloadZipFinish";
    static constexpr std::string_view DownloadZipVersionKey = "DownlodaZipVersion";
    static constexpr std::string_view AppVersionKey = "AppVersion";
    // Runtime-configuration value: the application versions under which an unpacked archive still
    // counts begin with it.
    static constexpr std::string_view ZipAppVersionPrefixKey = "zipAppVersionPrefix";
    static constexpr std::string_view DefaultZipAppVersionPrefix = "2.3";

    // What the display shows, for hosts that draw it elsewhere (the terminal).
    enum class Phase { Idle, Extracting, DownloadingArchive, Unpacking, UpdatingFiles, Leaving };
    struct Display {
        Phase phase = Phase::Idle;
        std::uint64_t doneBytes = 0;
        std::uint64_t totalBytes = 0;
        std::uint64_t speed = 0;  // bytes per second
        float fraction = 0;       // 0..1
        std::int32_t doneFiles = 0;
        std::int32_t totalFiles = 0;
    };

    std::vector<std::shared_ptr<Engine::Texture2D>> textures;
    float interval = 8;

    Engine::Handle<Extractor> extractor;
    std::shared_ptr<Updator> updator;
    Engine::Vector2 sizeDelta{};
    std::uint32_t speedInvokeID = 0;
    std::uint32_t changeBackgroundInvokeID = 0;
    std::int32_t texIndex = 0;
    std::unique_ptr<CheckZipAssets> zipAssets;
    std::unique_ptr<ZipHelper> zipHelper;

    AssetsController();
    ~AssetsController() override;

    const Display& display() const { return _display; }
    // Raised with the display after each change.
    MulticastEvent<const Display&> DisplayChanged;

    // The status line of a transfer at `speed` bytes per second.
    static std::string SpeedLine(double speed);
    // "{0:0.##}MB/{1:0.##}MB" of two byte counts.
    static std::string SizeLine(double doneBytes, double totalBytes);

protected:
    void Initialize() override;
    void CleanUp() override;
    void OnClickFullScreen() override;

private:
    Engine::Routine CheckAssetsNextFrame();
    void CheckAssets();
    void LoadInfoAndLanguage();
    void ExtractProcess();
    void OnExtractProgressChanged(std::int32_t progress, std::int32_t total);
    void OnExtractComplete();
    void CheckApp();
    void InitZipUtility();
    void UpdateProcess();
    void SelectAssets() { UpdateProcess(); }
    void StartDownloadZipFile();
    void ReStartDownloadZipFile();
    void OnZipDownloaded();
    void OnZipDownloadFailed(const std::string& error);
    void OnZipNotEnoughSpace(std::uint64_t bytes);
    void OnUnpacked();
    // For an installed release: finishes what a start cut off after the unpacking left (records,
    // the archive file).
    void TidyInstalledArchive();
    void DeleteArchive();
    void CloseDeletedArchive() { _deletedArchive.reset(); }
    void OnUnpackFailed(const std::string& error);
    void RefreshDownLoadSpeed(const CheckZipAssets::DownloadProgressEventArgs& e);
    void UpdateProgress(const ZipHelper::ProgressEventArgs& e);
    void OnUpdatorProgressChanged(const Framework::Event::IntArray& args);
    void SetProgress(float p);
    void RefreshSpeed();
    void GotoLogin();
    void RestartApp();
    void DestoryReadyObj();
    void GotoDownloadPage();
    static void QuitGame();
    void ChangeBackground();
    void ScheduleChangeBackground();
    void AskNewVersion();
    void ShowPanel(bool shown);
    bool PanelShown() const;
    void SetBar(float fraction);
    void SetLabel(const std::string& text);
    void SetSize(const std::string& text);
    void Changed() { DisplayChanged.Raise(_display); }

    Display _display;
    // The deleted archive, held open until a later frame (DeleteArchive).
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> _deletedArchive{nullptr, &std::fclose};
    bool _observing = false;
    bool _panelShown = false;  // without a panel in the scene
};
