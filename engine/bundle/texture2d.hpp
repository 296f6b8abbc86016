#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/bundle/asset_type.hpp"
#include "engine/object.hpp"

namespace Engine {

// A PNG image. The headless engine keeps the encoded file; its size comes from the IHDR header.
class Texture2D final : public Object {
public:
    static constexpr AssetType kType = AssetType::Texture2D;

    struct Size {
        int width = 0;
        int height = 0;
    };
    // Reads width and height from the PNG signature and IHDR chunk (with its CRC); nullopt and a
    // reason in `error` when the bytes are not a PNG file.
    static std::optional<Size> ReadPngSize(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    // Null (with the reason in `error`) when the bytes are not a PNG file.
    static std::shared_ptr<Texture2D> FromPng(std::vector<std::uint8_t> png, std::string* error = nullptr);

    // A texture made in code, with no encoded data.
    Texture2D(int width, int height) : _width(width), _height(height) {}

    Texture2D(Size size, std::vector<std::uint8_t> png)
        : _width(size.width), _height(size.height), _png(std::move(png)) {}

    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<std::uint8_t>& encodedData() const { return _png; }

private:
    int _width = 0;
    int _height = 0;
    std::vector<std::uint8_t> _png;
};

}  // namespace Engine
