/*
 * Collects account helpers: byte and text copies, the stored account name and password, pattern
 * checks for identity numbers and names, age groups, and time stamp conversion. The account name
 * stays in PlayerPrefs, while the password belongs in the credential store; a plain copy left in
 * PlayerPrefs is moved or dropped as the password is read or set. Numbers given as text have to be
 * numeric to the last character, or they are treated as malformed.
 */
#include "sdk/common_utility.hpp"

#include "engine/debug_log.hpp"
#include "engine/platform/credential_store.hpp"
#include "engine/platform/player_prefs.hpp"

// Has to come before the include: it makes the generic pcre2 names stand for the 8-bit versions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>

namespace NetWork::SDK {

namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// A fixed pattern, compiled once, matched against the whole text.
class WholeTextPattern {
public:
    explicit WholeTextPattern(const char* pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2_UTF makes ranges and repeat counts work on characters instead of bytes.
        // PCRE2_DOLLAR_ENDONLY stops `$` from matching before a final newline. Matching the whole
        // text still relies on the pattern's own ^ and $.
        _code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                  PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr));
        if (!_code) throw std::logic_error("built-in pattern does not compile");
    }

    // Invalid UTF-8 never matches.
    bool Matches(std::string_view text) const {
        // Match data is made per call, so the compiled pattern is only read and can be shared
        // between threads.
        std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(_code.get(), nullptr));
        const int rc = pcre2_match(_code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                                   data.get(), nullptr);
        // A match without groups returns 1; no match and errors are negative.
        return rc > 0;
    }

private:
    std::unique_ptr<pcre2_code, CodeFree> _code;
};

}  // namespace

std::string CommonUtility::GetByte2String(std::span<const std::uint8_t> actual) {
    // Copies the bytes as they are, zeros included, with no check of the encoding.
    return std::string(reinterpret_cast<const char*>(actual.data()), actual.size());
}

Bytes CommonUtility::GetString2Byte(std::string_view actual) { return Bytes(actual.begin(), actual.end()); }

std::string CommonUtility::GetAccount() { return Engine::PlayerPrefs::GetString(AccountKey, ""); }

void CommonUtility::SetAccount(std::string_view account) { Engine::PlayerPrefs::SetString(AccountKey, account); }

void CommonUtility::DeleateAccount() { Engine::PlayerPrefs::DeleteKey(AccountKey); }

// The credential store wins when both places hold a password. A password found only in PlayerPrefs
// is moved over, and with neither the result is empty.
std::string CommonUtility::GetPassWord() {
    std::optional<std::string> stored = Engine::Credentials::Get(PasswordKey);
    if (Engine::PlayerPrefs::HasKey(PasswordKey)) {
        if (stored) {
            // This installation has set a password since: the plain one is older.
            Engine::PlayerPrefs::DeleteKey(PasswordKey);
            Engine::PlayerPrefs::Save();
        } else {
            std::string legacy = Engine::PlayerPrefs::GetString(PasswordKey, "");
            if (!Engine::Credentials::Set(PasswordKey, legacy)) {
                // Keep it where it is rather than lose it; the move is tried again on the next read.
                Engine::Debug::LogWarning("sdkPassword: credential store unavailable, stored password not moved");
                return legacy;
            }
            // Deleted only after the store has accepted the password, so at least one copy exists
            // throughout.
            Engine::PlayerPrefs::DeleteKey(PasswordKey);
            Engine::PlayerPrefs::Save();
            return legacy;
        }
    }
    return stored.value_or(std::string());
}

void CommonUtility::SetPassWord(std::string_view password) {
    // On failure both places keep what they had, and the plain copy goes only once the new
    // password is stored.
    if (!Engine::Credentials::Set(PasswordKey, password)) {
        Engine::Debug::LogError("sdkPassword: credential store unavailable, password not stored");
        return;
    }
    if (Engine::PlayerPrefs::HasKey(PasswordKey)) {
        Engine::PlayerPrefs::DeleteKey(PasswordKey);
        Engine::PlayerPrefs::Save();
    }
}

// Matches 18 characters: 6 digits not starting with 0, a year from 1800 to 2099, month, day, 3
// digits, and a digit or X. Only the form is tested: 0231 passes as month and day.
bool CommonUtility::CheckIdentifire(std::string_view identifire) {
    static const WholeTextPattern pattern(
        R"(^[1-9]\d{5}(?:18|19|20)\d{2}(?:0[1-9]|10|11|12)(?:0[1-9]|[1-2]\d|30|31)\d{3}[0-9Xx]$)");
    return pattern.Matches(identifire);
}

// Takes 2 to 16 characters, each from U+4E00 to U+9FA5 or the middle dot U+00B7. Two such
// ideographs are 6 bytes but count as 2.
bool CommonUtility::CheckName(std::string_view name) {
    static const WholeTextPattern pattern(R"(^[\x{4E00}-\x{9FA5}\x{00B7}]{2,16}$)");
    return pattern.Matches(name);
}

RealIDStage CommonUtility::GetUserAge(std::string_view birdaty) {
    using namespace std::chrono;
    return GetUserAge(birdaty, year_month_day(floor<days>(LocalNow())));
}

RealIDStage CommonUtility::GetUserAge(std::string_view birdaty, std::chrono::year_month_day today) {
    if (birdaty.empty()) return RealIDStage::None;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(birdaty.data(), birdaty.data() + birdaty.size(), value);
    // Text that is not a plain number, or is zero, falls into the youngest group; only empty text
    // gives None.
    if (error != std::errc() || end != birdaty.data() + birdaty.size() || value == 0) return RealIDStage::Childen;

    // The digits are year, month, day: 20081115 splits into 2008, 11 and 15. On 14 November 2024
    // the difference of 16 drops to 15, Teenager; a day later it stays 16, Younger.
    const int birthYear = value / 10000;
    const int birthMonth = (value % 10000) / 100;
    const int birthDay = value % 100;
    const int currentYear = static_cast<int>(today.year());
    const int currentMonth = static_cast<int>(static_cast<unsigned>(today.month()));
    const int currentDay = static_cast<int>(static_cast<unsigned>(today.day()));
    int age = currentYear - birthYear;
    if (currentMonth < birthMonth || (currentMonth == birthMonth && currentDay < birthDay)) --age;

    // A birth date in the future gives a negative age and lands here too.
    if (age <= 7) return RealIDStage::Childen;
    if (age <= 15) return RealIDStage::Teenager;
    if (age <= 17) return RealIDStage::Younger;
    return RealIDStage::Adult;
}

std::int32_t CommonUtility::GetTimeStamp(DateTime dt) {
    using namespace std::chrono;
    // The epoch as wall-clock time eight hours ahead of UTC, whatever the device's zone:
    // 1970-01-02 08:00 gives 86400.
    const DateTime origin = local_days(year(1970) / January / 1) + hours(8);
    // Rounds to the nearest second, halves to the even one: 2.5 s gives 2.
    const auto seconds = round<std::chrono::seconds>(dt - origin).count();
    if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
        throw std::out_of_range("time stamp does not fit in 32 bits");
    return static_cast<std::int32_t>(seconds);
}

DateTime CommonUtility::GetDateTime(std::int32_t timeStamp) {
    using namespace std::chrono;
    return ToLocal(system_clock::time_point{}) + seconds(timeStamp);
}

DateTime CommonUtility::GetDateTime(std::string_view timeStamp) {
    using namespace std::chrono;
    std::int64_t value = 0;
    // A leading minus is accepted, but a plus sign or a space is not. Empty text ends as
    // invalid_argument, too many digits as out_of_range.
    const auto [end, error] = std::from_chars(timeStamp.data(), timeStamp.data() + timeStamp.size(), value);
    if (error == std::errc::result_out_of_range) throw std::out_of_range("time stamp text is out of range");
    if (error != std::errc() || end != timeStamp.data() + timeStamp.size())
        throw std::invalid_argument("time stamp text is not a decimal number of seconds");
    // The text is read as whole seconds; beyond what the tick count and the clock can hold
    // (about 285 years either side of 1970) is refused.
    constexpr std::int64_t limit = 9'000'000'000;
    if (value > limit || value < -limit) throw std::out_of_range("time stamp text is out of range");
    return ToLocal(system_clock::time_point{}) + seconds(value);
}

}  // namespace NetWork::SDK
