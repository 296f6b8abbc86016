#pragma once

namespace CLI {
class App;
}

namespace Hotboot {

// Each subcommand lives in its own file and adds itself here; its callback stores the exit code.
void RegisterCommands(CLI::App& app);
void SetExitCode(int code);
int ExitCode();

void AddEngineSmokeCommand(CLI::App& app);
void AddServeCommand(CLI::App&);
void AddManifestCommand(CLI::App&);
void AddBundleCommand(CLI::App&);
void AddDownloadCommand(CLI::App&);
void AddRunCommand(CLI::App&);
void AddSettingsCommand(CLI::App&);
void AddPublishCommand(CLI::App&);
void AddAccountServiceCommand(CLI::App&);
void AddInitCommand(CLI::App&);
void AddPackageCommand(CLI::App&);
void AddVerifyCommand(CLI::App&);

}  // namespace Hotboot
