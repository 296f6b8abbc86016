/*
 * Defines the dialog texts as views of string literals, which live as long as the program. The
 * number in a placeholder is the position of the argument, so a reworded text must keep its
 * indexes.
 */
#include "launcher/download_language.hpp"

const std::string_view DownloadLanguage::ZipSizeDesc = "确认下载首包资源，约 {0}G，请注意下载环境";
// At most one decimal is shown: 12.34 gives 12.3 and 12 gives 12.
const std::string_view DownloadLanguage::UpdateDesc = "检测到更新（{0:0.#}MB），是否下载？\n（建议在wifi环境下下载）";
const std::string_view DownloadLanguage::Confirm = "确定";
const std::string_view DownloadLanguage::Cancel = "取消";
const std::string_view DownloadLanguage::Title = "提示";
const std::string_view DownloadLanguage::Update = "更新";
const std::string_view DownloadLanguage::Retry = "重试";
const std::string_view DownloadLanguage::Download = "下载";
const std::string_view DownloadLanguage::UpdateAppDesc = "检测到新版本，点击可跳转至下载页";
const std::string_view DownloadLanguage::UpdateFailed = "下载失败，请稍后再试";
const std::string_view DownloadLanguage::NetworkError = "连接失败，请检查网络设置";
const std::string_view DownloadLanguage::UpdatingMb = "正在更新中（{0:0.##}MB/s）";
// Without a format the number appears as passed, so any rounding is up to the caller.
const std::string_view DownloadLanguage::UpdatingKb = "正在更新中（{0}KB/s）";
const std::string_view DownloadLanguage::DownloadSizeInfo = "{0:0.##}MB/{1:0.##}MB";
const std::string_view DownloadLanguage::VersionCheck = "检测到新模块加载，需要重启游戏";
