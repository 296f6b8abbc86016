#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Engine {

// Fields of an HTML form, sent urlencoded ("application/x-www-form-urlencoded").
class WWWForm {
public:
    void AddField(std::string name, std::string value) { _fields.emplace_back(std::move(name), std::move(value)); }
    const std::vector<std::pair<std::string, std::string>>& fields() const { return _fields; }
    bool empty() const { return _fields.empty(); }
    // "a=1&b=x%20y": names and values percent-encoded, RFC 3986 unreserved characters kept.
    std::string Encode() const;

    static std::string Escape(const std::string& text);

private:
    std::vector<std::pair<std::string, std::string>> _fields;
};

}  // namespace Engine
