#pragma once

#include <string>

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui/image.hpp"

namespace Framework::Locale {

// Puts one picture of the current language on the image element of its object when it wakes: from
// the preloaded multi-language sprites (Preload) when `preloaded` is set, else loaded from the
// language's bundle, which it then holds until it is destroyed. Unless `takeEnableControl` is set
// the image stays disabled while the picture is fetched. `nativeSize` sizes the image to the picture.
class LanguageElement : public Engine::Component {
public:
    bool nativeSize = false;
    bool takeEnableControl = false;
    bool preloaded = false;
    std::string bundleName;
    std::string assetName;

    bool hasLoaded() const { return _hasLoaded; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Engine::Handle<Engine::Image> _image;
    bool _hasLoaded = false;
    // The stored-name form of the bundle held, for the release (the language may change meanwhile).
    std::string _heldBundle;
};

}  // namespace Framework::Locale
