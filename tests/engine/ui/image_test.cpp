/*
 * Checks how image components size themselves and what they report once their picture is
 * destroyed. The native size comes from the override sprite if there is one, otherwise from the
 * sprite, and for a raw image from the texture size times its uv rectangle.
 */
#include "engine/ui/image.hpp"

#include <gtest/gtest.h>

#include "engine/game_object.hpp"
#include "engine/player.hpp"

namespace {

using namespace Engine;

class ImageTest : public ::testing::Test {
protected:
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    GameObject* object = GameObject::Create("picture");
    std::shared_ptr<Texture2D> texture = std::make_shared<Texture2D>(64, 32);
};

TEST_F(ImageTest, NativeSizeFollowsTheShownSpriteAroundTheCentre) {
    auto* image = object->AddComponent<Image>();
    image->rect = {10, 10, 20, 20};
    image->SetNativeSize();  // no sprite: unchanged
    EXPECT_EQ(image->rect, (Rect{10, 10, 20, 20}));

    image->sprite = Sprite::Create(texture, {0, 0, 8, 4});
    image->overrideSprite = Sprite::Create(texture, {8, 0, 16, 12});
    image->SetNativeSize();
    // The centre stays at (20, 20): 20 - 16/2 = 12 and 20 - 12/2 = 14.
    EXPECT_EQ(image->rect, (Rect{12, 14, 16, 12}));

    image->overrideSprite = nullptr;
    image->SetNativeSize();
    EXPECT_EQ(image->rect, (Rect{16, 18, 8, 4}));
}

TEST_F(ImageTest, DestroyedPicturesShowAsNone) {
    auto* image = object->AddComponent<Image>();
    image->sprite = Sprite::Create(texture, {0, 0, 8, 8});
    auto* raw = object->AddComponent<RawImage>();
    raw->texture = texture;
    Object::Destroy(image->sprite.get());
    Object::Destroy(texture.get());
    // Both components still hold their pointers, so it is the destroyed state that makes them
    // report none.
    EXPECT_EQ(image->activeSprite(), nullptr);
    EXPECT_EQ(raw->mainTexture(), nullptr);
}

TEST_F(ImageTest, RawImageNativeSizeIsTheSelectedPartOfTheTexture) {
    auto* raw = object->AddComponent<RawImage>();
    raw->texture = texture;
    raw->uvRect = {0, 0, 0.5f, 0.25f};
    raw->rect = {0, 0, 100, 100};
    raw->SetNativeSize();
    // 64 * 0.5 = 32 wide and 32 * 0.25 = 8 high, around the centre (50, 50).
    EXPECT_EQ(raw->rect, (Rect{34, 46, 32, 8}));
}

}  // namespace
