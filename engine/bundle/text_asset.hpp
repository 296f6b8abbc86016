#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/bundle/asset_type.hpp"
#include "engine/object.hpp"

namespace Engine {

// Raw bytes of a bundle entry, also readable as text.
class TextAsset final : public Object {
public:
    static constexpr AssetType kType = AssetType::TextAsset;

    explicit TextAsset(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}

    const std::vector<std::uint8_t>& bytes() const { return _bytes; }
    std::string_view text() const { return {reinterpret_cast<const char*>(_bytes.data()), _bytes.size()}; }

private:
    std::vector<std::uint8_t> _bytes;
};

}  // namespace Engine
