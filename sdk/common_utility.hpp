#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/data_reflection.hpp"
#include "sdk/date_time.hpp"
#include "sdk/encrypt_util.hpp"

namespace NetWork::SDK {

// Age band of the real-name regime.
enum class RealIDStage : std::int32_t { None = 0, Childen = 1, Teenager = 2, Younger = 3, Adult = 4 };

class CommonUtility {
public:
    // A new object of type T from its JSON form; members the text does not name keep their
    // defaults. Malformed text throws std::invalid_argument.
    template <Framework::Data::DataClass T>
    static T JsonToData(std::string_view dataStr) {
        return Framework::Data::FromJsonText<T>(dataStr);
    }
    // Compact JSON object of the public fields in declaration order; absent strings as "".
    template <Framework::Data::DataClass T>
    static std::string DataToJson(const T& postParame) {
        return Framework::Data::ToJsonText(postParame);
    }

    static std::string GetByte2String(std::span<const std::uint8_t> actual);
    static Bytes GetString2Byte(std::string_view actual);

    // The last account name, in the settings store ("" when there is none).
    static std::string GetAccount();
    static void SetAccount(std::string_view account);
    // The last password, kept only in the engine's credential store. A password that an earlier
    // installation left in the plain settings store is moved there on the first read.
    static std::string GetPassWord();
    static void SetPassWord(std::string_view password);
    // Forgets the account name; the stored password stays.
    static void DeleateAccount();

    static constexpr std::string_view AccountKey = "sdkAccount";
    static constexpr std::string_view PasswordKey = "sdkPassword";

    // An 18-character resident identity number (the check character is not verified).
    static bool CheckIdentifire(std::string_view identifire);
    // 2 to 16 characters, each a CJK ideograph U+4E00..U+9FA5 or the middle dot.
    static bool CheckName(std::string_view name);

    // Age band of a birth date written as yyyyMMdd, on the device's local date.
    static RealIDStage GetUserAge(std::string_view birdaty);
    static RealIDStage GetUserAge(std::string_view birdaty, std::chrono::year_month_day today);

    // Seconds from 1970-01-01 08:00:00 to `dt`, both wall-clock times, to the nearest second
    // (halves to even). Throws std::out_of_range beyond the 32-bit range.
    static std::int32_t GetTimeStamp(DateTime dt);
    // The local time of the Unix epoch in the device's zone, plus `timeStamp` seconds.
    static DateTime GetDateTime(std::int32_t timeStamp);
    // The same for a decimal text of seconds; other text throws std::invalid_argument.
    static DateTime GetDateTime(std::string_view timeStamp);
    static DateTime GetDateTime(const char* timeStamp) {
        return GetDateTime(timeStamp ? std::string_view(timeStamp) : std::string_view());
    }
};

}  // namespace NetWork::SDK
