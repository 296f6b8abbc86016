#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace Framework::Networking {

// Typed lookups in a JSON value (null pointer: no value) that write a run-log error on a miss
// instead of failing. Each answers whether the value was found and writes it, or the default, to
// `ret`. A member of another JSON type than asked (a fraction or a number past int's range for an
// int) is the JSON reader's error and reaches the caller.
class JsonUtil {
public:
    static bool TryGetBool(const nlohmann::json* jsonData, const std::string& key, bool& ret, bool defaultVal = false);
    // True when the member's integer is above 0.
    static bool TryIntGetBool(const nlohmann::json* jsonData, const std::string& key, bool& ret, bool defaultVal = false);
    static bool TryGetInt(const nlohmann::json* jsonData, const std::string& key, std::int32_t& ret, std::int32_t defaultVal = 0);
    static bool TryGetString(const nlohmann::json* jsonData, const std::string& key, std::string& ret,
                             const std::string& defaultVal = "");
    static bool TryGetData(const nlohmann::json* jsonData, const std::string& key, const nlohmann::json*& ret);
    // Found only for an array member; a member of another type is absent without a log line.
    static bool TryGetArray(const nlohmann::json* jsonData, const std::string& key, const nlohmann::json*& ret);
    static bool TryGetArrayElement(const nlohmann::json* jsonData, int index, const nlohmann::json*& ret);

    // A value as a 32-bit int: the reader's error for another type, a fraction or a number past
    // int's range (4294967297 must not read as 1).
    static std::int32_t ToInt32(const nlohmann::json& value);
};

}  // namespace Framework::Networking
