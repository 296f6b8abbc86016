/*
 * Turns a captured form body back into a map, so that tests can compare fields without caring
 * about their order or encoding.
 */
#pragma once

#include <map>
#include <string>

namespace TestSupport {

// The fields of an application/x-www-form-urlencoded body, decoded.
inline std::map<std::string, std::string> FormFields(const std::string& body) {
    auto decode = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+') {
                out.push_back(' ');
            } else if (text[i] == '%' && i + 2 < text.size()) {
                // The bound above ensures two characters after the percent sign: "%41" becomes "A"
                // and i moves past both digits. A cut-off "%4" is copied as it stands.
                out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    };
    std::map<std::string, std::string> fields;
    std::size_t from = 0;
    while (from < body.size()) {
        auto end = body.find('&', from);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(from, end - from);
        const auto eq = pair.find('=');
        // Splitting comes before decoding, so an encoded & or = stays inside its value. A repeated
        // name keeps the last value, and a pair without = is dropped.
        if (eq != std::string::npos) fields[decode(pair.substr(0, eq))] = decode(pair.substr(eq + 1));
        from = end + 1;
    }
    return fields;
}

}  // namespace TestSupport
