#pragma once

#include <string>

// The distribution platform as the launcher and the game code see it, whichever kind of channel the
// build runs on: the distributor's SDK (VarnSdkInterface) or, on the maker's channels, the maker's
// account service with the local login (SDKRequest, LocalPlatformImpl). Both raise the same events
// (10009 to 10013).
class DistributePlatform {
public:
    // Build data of the distributor's channel.
    static inline std::string MerchantID;
    static inline std::string AppID;
    static inline std::string AppKey;
    static inline std::string ServerID;
    static inline std::string ServerName;
    static inline std::string SandboxKey;
    static inline std::string aiHelpUrl;
    // The Java package of the distributor SDK's bridge class "VarnSdkCenter".
    static inline std::string packageName = "com.varn.sdk";

    // Maker's channels: the account service and the maker's SDK start; OnSDKInitComplete (10010)
    // is raised by the local initialisation. Distributor's channel: 10010 at once.
    static void Init();
    // Maker's channels and test mode: raises OnPermissionGranted (10009) at once. Distributor's
    // channel: asks the SDK, whose "permissionGranted" answer raises 10009.
    static void RequestPermissions();
    static void isRealNameAuth();
    static std::string GetDeivceId();
    static void OpenUri(const std::string& uri);
    // The maker's channels and test mode log out locally (10012 at once); the distributor's SDK
    // answers with its "logout" message, which raises 10012.
    static void Logout();

    static void Reset();
};
