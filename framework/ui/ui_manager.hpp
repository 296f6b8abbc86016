#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/delegate.hpp"
#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"
#include "framework/ui/screen_fit.hpp"

namespace Engine {
class Camera;
class CanvasScaler;
class GameObject;
}  // namespace Engine

namespace Framework::UI {

class UIBase;
class UIDialog;
void RegisterUIComponentTypes();

// The one owner of the game's windows, on the object of the root canvas. Windows are full-screen:
// one is current, the others are cached hidden or destroyed. Dialogs pop up above the current window
// and chain through their parents. Both are loaded by bundle and asset name through the loader
// wrapper, created under the root canvas with the size of the screen fit, cached by asset name and
// shown, hidden, reopened or destroyed by the operations below; nine events tell the game code.
//
// Every operation is static, works on the manager that woke last and does nothing (or answers none)
// while there is none. Destroyed windows and dialogs count as absent everywhere. A window or dialog
// whose load fails, or arrives when the manager is gone, gives its bundle reference back and leaves
// no instance behind; every walk over the caches copes with windows that close others through their
// domains (each window closes once). Main thread only.
class UIManager : public Engine::Component {
public:
    using Fit = FitMode;
    enum class DestroyMode : std::int32_t { FromSetting = 0, NotDestroy = 1, Destroy = 2 };
    using ObjectArray = std::vector<std::any>;
    using UIDelegate = Engine::Delegate<void(UIBase* ui, const ObjectArray& args)>;
    using WindowEvent = Engine::Delegate<void(UIBase*)>;
    using DialogEvent = Engine::Delegate<void(UIDialog*)>;

    static inline Engine::Handle<UIManager> instance;
    static inline WindowEvent onOpen;
    static inline WindowEvent onWillBecomeVisible;
    static inline WindowEvent onWillBecomeInvisible;
    static inline WindowEvent onClose;
    static inline DialogEvent onOpenDialog;
    static inline DialogEvent onDialogWillBecomeVisible;
    static inline DialogEvent onDialogWillBecomeInvisible;
    static inline DialogEvent onHideDialog;
    static inline DialogEvent onCloseDialog;
    static inline std::string HomeBundle;
    static inline std::string HomeAsset;
    static inline Engine::Vector2 size;
    static inline float aspectRatio = 0.0f;
    static inline float standardAspectRatio = 0.0f;

    std::vector<Engine::Handle<UIBase>> uiList;
    Engine::Handle<Engine::Camera> cam;
    // Unset: the scaler on the manager's own object.
    Engine::Handle<Engine::CanvasScaler> rootCanvasScaler;
    Fit fit = Fit::VerticalFree;
    DestroyMode destroyMode = DestroyMode::FromSetting;
    float param1 = 0.0f;
    float param2 = 0.0f;
    std::vector<Engine::Handle<UIBase>> dialogList;
    std::vector<Engine::Handle<UIBase>> dirtyList;
    Engine::Vector2 anchor;
    int sortingOrder = 0;
    float fov = 0.0f;

    static std::vector<Engine::Handle<UIBase>> uiCaches();
    static std::vector<Engine::Handle<UIBase>> dialogCaches();
    static int depth();
    static UIBase* currentUI();
    static UIDialog* currentDialog();
    // The cached window named HomeAsset.
    static UIBase* root();
    static Engine::Camera* mainCamera();
    static Engine::CanvasScaler* canvasScaler();
    static Engine::Vector2 referenceResolution();
    static Engine::Vector2 halfReferenceResolution();

    // Brings back a cached window (answering it only when it was current already) or starts a
    // queued load of a new one (answering none).
    static UIBase* Open(const std::string& bundleName, const std::string& assetName, UIBase* parent = nullptr,
                        const UIDelegate& preResumeCallback = {}, const UIDelegate& postResumeCallback = {},
                        ObjectArray args = {});
    // As Open with a synchronous load, no parent, callbacks or arguments; answers the new window.
    static UIBase* OpenInternal(const std::string& bundle, const std::string& asset);
    static UIBase* OpenHome();
    static void CloseUI(bool returnHome);
    static void ReturnToHome();
    static void OpenDialog(const std::string& bundleName, const std::string& assetName, UIBase* parent = nullptr,
                           const UIDelegate& preResumeCallback = {}, const UIDelegate& postResumeCallback = {},
                           ObjectArray args = {});
    // Keeps the current dialog shown (not interactable) under the new one.
    static void OpenDialogAdditive(const std::string& bundleName, const std::string& assetName,
                                   UIBase* parent = nullptr, const UIDelegate& preResumeCallback = {},
                                   const UIDelegate& postResumeCallback = {}, ObjectArray args = {});
    static void CloseDialog(bool forceClose);
    static void CloseAllDialogs(bool forceClose);
    static bool RemoveFromCache(const std::string& name);
    static bool RemoveFromCache(UIBase* ui);
    // Destroys every dialog and window whose domain is `domain`, except one named `domain`.
    static void RemoveDomain(const std::string& domain);
    // Destroys every window but the current one, and every dialog.
    static void Forget();
    // Destroys every window and dialog.
    static void Reset();
    // Run the fit mode again (the others run only when the manager wakes).
    static void HorizontalConstraint();
    static void MinMaxAspectRatio();

    // Back to the start for hosts and tests: no manager, no events, no results (the reset registry
    // calls it).
    static void ResetState();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    friend void RegisterUIComponentTypes();
    enum class Kind { Window, Dialog };

    static UIManager* Get();
    void Prune();
    Engine::GameObject* rootObject() const;
    void ApplyFit(Fit mode);
    UIBase* SetUpLoaded(Kind kind, const std::shared_ptr<Engine::Object>& asset, const std::string& bundle,
                        const std::string& assetName, UIBase* parent);
    UIBase* FinishWindowLoad(const std::shared_ptr<Engine::Object>& asset, const std::string& bundle,
                             const std::string& assetName, UIBase* parent, const UIDelegate& pre,
                             const UIDelegate& post, const ObjectArray& args);
    UIBase* BringBack(UIBase* found, UIBase* parent, const UIDelegate& pre, const UIDelegate& post,
                      const ObjectArray& args);
    static void WindowArrived(const std::shared_ptr<Engine::Object>& asset, const ObjectArray& param);
    static void DialogArrived(const std::shared_ptr<Engine::Object>& asset, const ObjectArray& param);
    void OnWindowLoaded(const std::shared_ptr<Engine::Object>& asset, const ObjectArray& param);
    void OnDialogLoaded(const std::shared_ptr<Engine::Object>& asset, const ObjectArray& param);
    void OpenDialogInternal(bool additive, const std::string& bundleName, const std::string& assetName,
                            UIBase* parent, const UIDelegate& pre, const UIDelegate& post, ObjectArray args);

    void SwitchTo(UIBase* ui);
    void HideCurrent();
    void HideOrDestroyCurrentUI();
    void ResumeCurrent();
    bool HasAssociation(UIBase* current, UIBase* ui) const;
    void HideCurrentDialog(UIDialog* dialog);
    void ResumeCurrentDialog(UIDialog* dialog);
    void DestroyHierarchyExceptHome(UIBase* home);

    Engine::Handle<UIBase> _currentUI;
    Engine::Handle<UIDialog> _currentDialog;
    // Dialog loads started and not yet arrived, and the window they made not interactable with the
    // state it had before: a load that fails with no dialog shown and none on the way gives that
    // window its state back.
    int _dialogLoadsPending = 0;
    Engine::Handle<UIBase> _windowBeforeDialogLoad;
    bool _windowWasInteractable = false;
    std::string _rootCanvasScalerPath;
};

}  // namespace Framework::UI
