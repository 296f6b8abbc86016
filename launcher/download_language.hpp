/*
 * Declares the texts without their values, so a changed wording does not touch the files that
 * include this one.
 */
#pragma once

#include <string_view>

// The launcher's dialog texts; placeholders are composite-format items for Strings::Format.
class DownloadLanguage {
public:
    static const std::string_view ZipSizeDesc;
    // Takes one argument, already converted to MB.
    static const std::string_view UpdateDesc;
    static const std::string_view Confirm;
    static const std::string_view Cancel;
    static const std::string_view Title;
    static const std::string_view Update;
    static const std::string_view Retry;
    static const std::string_view Download;
    static const std::string_view UpdateAppDesc;
    static const std::string_view UpdateFailed;
    static const std::string_view NetworkError;
    static const std::string_view UpdatingMb;
    static const std::string_view UpdatingKb;
    // Takes two arguments, both in MB, and the order in which they are passed is the order shown.
    static const std::string_view DownloadSizeInfo;
    static const std::string_view VersionCheck;
};
