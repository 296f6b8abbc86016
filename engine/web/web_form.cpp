/*
 * Builds an urlencoded form body by joining the escaped fields with '&' in the order they were
 * added.
 */
#include "engine/web/web_form.hpp"

namespace Engine {

std::string WWWForm::Escape(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 0x80 up still give digit indexes 0 to 15: 0xC3 becomes "%C3".
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string WWWForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : _fields) {
        // Even an empty name and value leave "=", so only the first field goes without '&'.
        if (!out.empty()) out += '&';
        out += Escape(name);
        out += '=';
        out += Escape(value);
    }
    return out;
}

}  // namespace Engine
