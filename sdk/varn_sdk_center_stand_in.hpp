#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A stand-in for the distributor's Android SDK, registered on the engine's Java bridge under the
// bridge class name: each call returns at once and, a few frames later, answers with the SDK's JSON
// message to the callback listener's object. What it answers is scripted by the build file's
// "distributor" section (docs/build-file.md).
struct VarnSdkScript {
    struct Answer {
        std::string callbackType;
        std::int32_t code = 10010;
        std::optional<std::string> data;  // the message's "data" text; none leaves it out
    };
    // Frames between a call and its answer (at least 1).
    int delayFrames = 2;
    std::string uid = "10001";
    std::string accessToken = "varn-demo-access-token";
    std::string username = "varn-player";
    std::string deviceId = "varn-device-0001";
    // Per Java method: what the script changes in the default answer (none: the call is not
    // answered).
    struct Change {
        std::optional<std::string> callbackType;
        std::optional<std::int32_t> code;
        std::optional<std::optional<std::string>> data;
    };
    std::map<std::string, std::optional<Change>, std::less<>> answers;

    // The section's script members ("delayFrames", "login", "deviceId", "answers"); throws
    // std::invalid_argument naming the member.
    static VarnSdkScript Parse(std::string_view json);
    // The answer to a call of `method` with `args` rendered as text, or none.
    std::optional<Answer> AnswerFor(const std::string& method, const std::vector<std::string>& args) const;
    // The answer without the script's changes.
    std::optional<Answer> DefaultAnswer(const std::string& method, const std::vector<std::string>& args) const;
};

class VarnSdkCenterStandIn {
public:
    // Registers the class `className` on the Java bridge with the script.
    static void Install(const std::string& className, VarnSdkScript script);
    // The methods called so far, in order (for tests and the run's checks).
    static std::vector<std::string> calls();
    static void Reset();
};

// A stand-in for the maker's own Java SDK (com.example.qxsdk.QXSDKTool) and the engine player's
// application context: it records the events it is given and answers with a short text.
class QXSdkStandIn {
public:
    static void Install();
    static std::vector<std::string> calls();
};
