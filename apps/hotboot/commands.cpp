#include "apps/hotboot/commands.hpp"

#include <CLI/CLI.hpp>

namespace Hotboot {
namespace {
int exitCode = 0;
}

void SetExitCode(int code) { exitCode = code; }
int ExitCode() { return exitCode; }

void RegisterCommands(CLI::App& app) {
    AddRunCommand(app);
    AddEngineSmokeCommand(app);
    AddServeCommand(app);
    AddDownloadCommand(app);
    AddManifestCommand(app);
    AddVerifyCommand(app);
    AddBundleCommand(app);
    AddInitCommand(app);
    AddPackageCommand(app);
    AddPublishCommand(app);
    AddSettingsCommand(app);
    AddAccountServiceCommand(app);
}

}  // namespace Hotboot
