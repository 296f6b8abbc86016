#pragma once

#include <cstdint>

// Ids of the events that tie the start-up stages, the SDK bridge and the game code together. Every
// question to the user travels as ShowDownloadDiolag with four arguments: description text, confirm
// label, confirm action, close action.
class DownloadEventDefinition {
public:
    static constexpr std::uint32_t OnDownloadDB = 10001;
    static constexpr std::uint32_t ShowDownloadDiolag = 10002;
    static constexpr std::uint32_t UpdatorProgress = 10003;
    static constexpr std::uint32_t OpenRetryDialog = 10004;
    static constexpr std::uint32_t OpenNetworkRetry = 10005;
    static constexpr std::uint32_t OnGetRemoteConfiguration = 10006;
    static constexpr std::uint32_t OnGetAnnouncementConfig = 10007;
    static constexpr std::uint32_t OnGetServerAddress = 10008;
    static constexpr std::uint32_t OnPermissionGranted = 10009;
    static constexpr std::uint32_t OnSDKInitComplete = 10010;
    static constexpr std::uint32_t OnDistributePlatformLogin = 10011;
    static constexpr std::uint32_t UserLogout = 10012;
    static constexpr std::uint32_t ListenerPayCallback = 10013;
    static constexpr std::uint32_t PopupFloat = 10014;
    static constexpr std::uint32_t ListenerPelcarPayCallback = 10015;
    static constexpr std::uint32_t ReadyToUpdate = 10016;
    static constexpr std::uint32_t Relogin = 10017;

private:
    // Kept with the ids for the game code's tables; nothing here raises it.
    [[maybe_unused]] static constexpr std::uint32_t Bgm = 124001;
};
