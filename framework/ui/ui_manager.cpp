/*
 * Keeps windows and dialogs in two caches, with one current window and one current dialog, and
 * moves between them. An open request looks for a cached entry by name first; otherwise it loads
 * the asset and passes it to SetUpLoaded on arrival. Callbacks, listeners and domain clean-up can
 * close windows or remove the manager in the middle of a step, so many steps hold handles and look
 * again before going on. A load takes one bundle reference, which either a failure path here or
 * the window's own CleanUp gives back.
 */
#include "framework/ui/ui_manager.hpp"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>

#include "engine/bundle/asset_type.hpp"
#include "engine/bundle/game_object_template.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/reset_registry.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/log/rd.hpp"
#include "framework/ui/ui_base.hpp"

namespace Framework::UI {

namespace {

using Handles = std::vector<Engine::Handle<UIBase>>;
using Wrapper = Asset::AssetLoaderWrapper;

const Engine::ResetRegistration kReset{"UIManager", [] { UIManager::ResetState(); }};

// Copies first: a listener may replace the event while it runs.
template <class Event, class T>
void Raise(const Event& event, T* argument) {
    const Event listener = event;
    if (listener && !listener.IsDead()) listener.InvokeUnchecked(argument);
}

void Call(const UIManager::UIDelegate& callback, UIBase* ui, const UIManager::ObjectArray& args) {
    const UIManager::UIDelegate copy = callback;
    if (copy && !copy.IsDead()) copy.InvokeUnchecked(ui, args);
}

// A closing window still exists while its clean-up runs, and that clean-up can lead back into the
// caches. Refusing it here keeps it from being found or closed a second time.
bool Usable(const UIBase* ui) {
    return ui && !ui->IsDestroyed() && !ui->closing();
}

// The first cached entry of that name that is neither destroyed nor closing.
UIBase* FindNamed(const Handles& list, const std::string& name) {
    // Only the asset name is compared, so assets of the same name in two bundles share one entry.
    for (const auto& handle : list)
        if (auto* ui = handle.Get(); Usable(ui) && ui->name == name) return ui;
    return nullptr;
}

// The root canvas's rectangle as laid out now: the screen (or its camera's viewport) in the units
// its scaler gives it, not the rectangle's authored sizeDelta.
Engine::Vector2 RootCanvasSize(Engine::CanvasScaler& scaler) {
    // Applied first so that the layout and the scale factor read below belong to the current
    // screen.
    scaler.Apply();
    if (auto* rect = scaler.GetComponent<Engine::RectTransform>())
        return Engine::RectLayout::RectOf(*rect).size();
    const auto* canvas = scaler.GetComponent<Engine::Canvas>();
    if (!canvas) return {};  // nothing laid out: constrains nothing
    // A factor of zero or less counts as 1 to keep the division defined. A screen rectangle of
    // 1920 by 1080 at factor 2 gives 960 by 540.
    const float factor = canvas->scaleFactor > 0 ? canvas->scaleFactor : 1.0f;
    return Engine::RectLayout::CanvasScreenRect(*canvas).size() * (1.0f / factor);
}

void Detach(Handles& list, const UIBase* ui) {
    auto it = std::find_if(list.begin(), list.end(), [ui](const auto& h) { return h.Get() == ui; });
    if (it != list.end()) list.erase(it);
}

// Takes the entry out of its cache before closing it, so that the domain walks of its clean-up
// never come back to it.
void DetachAndClose(Handles& list, UIBase* ui) {
    // The entry leaves the list even when the window is already closing; in that case nothing more
    // happens.
    Detach(list, ui);
    if (!Usable(ui)) return;
    ui->Hide();
    ui->CloseInternal();
}

// Closes the first entry until none is left; closes that remove other entries do not disturb it.
void CloseEvery(Handles& list) {
    // The front entry is erased before its window closes, so dead or closing entries also shrink
    // the list and cannot stall the loop.
    while (!list.empty()) {
        auto* ui = list.front().Get();
        list.erase(list.begin());
        if (Usable(ui)) {
            ui->Hide();
            ui->CloseInternal();
        }
    }
}

// Gives back the one reference a window load took on its bundle.
void GiveBack(const std::string& bundle) {
    if (!bundle.empty()) Wrapper::UnloadN(bundle, {}, 1, true);
}

template <class T>
T Take(const UIManager::ObjectArray& values, std::size_t index) {
    // The stored type must match exactly. A missing index or another type yields a default value
    // instead of an exception, so a mistake in the order of the packed arrays shows up as an empty
    // name or callback.
    if (index >= values.size() || values[index].type() != typeid(T)) return T{};
    return std::any_cast<T>(values[index]);
}

}  // namespace

// Manager state ----------------------------------------------------------------------------------

void UIManager::ResetState() {
    // Clears static state: the instance handle, the listeners, the home window's names and the
    // measured sizes. The caches belong to the manager object, so no window is closed here.
    instance = {};
    onOpen = {};
    onWillBecomeVisible = {};
    onWillBecomeInvisible = {};
    onClose = {};
    onOpenDialog = {};
    onDialogWillBecomeVisible = {};
    onDialogWillBecomeInvisible = {};
    onHideDialog = {};
    onCloseDialog = {};
    HomeBundle.clear();
    HomeAsset.clear();
    size = {};
    aspectRatio = 0.0f;
    standardAspectRatio = 0.0f;
}

// Dead entries are dropped on each call, which can erase from both caches; do not keep an iterator
// into them across a call that ends up here.
UIManager* UIManager::Get() {
    auto* manager = instance.Get();
    if (manager) manager->Prune();
    return manager;
}

void UIManager::Prune() {
    const auto dead = [](const Engine::Handle<UIBase>& h) { return !h; };
    std::erase_if(uiList, dead);
    std::erase_if(dialogList, dead);
}

void UIManager::Awake() {
    // A second manager is reported but still takes over below; the caches are not carried across.
    if (auto* existing = instance.Get(); existing && existing != this)
        Engine::Debug::LogAssertion("UIManager has already initialized!");
    instance = this;
    if (!rootCanvasScaler) {
        auto* object = _rootCanvasScalerPath.empty() ? gameObject() : gameObject()->Find(_rootCanvasScalerPath);
        if (object) rootCanvasScaler = object->GetComponent<Engine::CanvasScaler>();
    }
    auto* scaler = rootCanvasScaler.Get();
    if (!scaler) {
        Engine::Debug::LogWarning("UIManager: no root canvas scaler, the screen fit did not run");
        return;
    }
    if (auto* canvas = scaler->GetComponent<Engine::Canvas>()) {
        cam = canvas->worldCamera;
        sortingOrder = canvas->sortingOrder;
    }
    const auto reference = scaler->referenceResolution;
    // A reference height of zero gives 0 instead of a division by zero; 1920 by 1080 gives about
    // 1.78.
    standardAspectRatio = reference.y != 0.0f ? reference.x / reference.y : 0.0f;
    ApplyFit(fit);
}

void UIManager::OnDestroy() {
    // A manager that has been replaced must not unregister its successor, hence the comparison.
    if (instance.Get() == this) instance = {};
}

void UIManager::ApplyFit(Fit mode) {
    auto* scaler = rootCanvasScaler.Get();
    if (!scaler) return;
    const auto result = ApplyScreenFit(mode, *scaler, cam.Get(), RootCanvasSize(*scaler), param1, param2,
                                       aspectRatio, standardAspectRatio);
    // SetUpLoaded reads size and anchor when a window arrives. Windows set up earlier are not
    // resized by this.
    aspectRatio = result.aspectRatio;
    size = result.size;
    anchor = {0.5f, 0.5f};
}

void UIManager::HorizontalConstraint() {
    if (auto* m = Get()) m->ApplyFit(Fit::HorizontalConstraint);
}

void UIManager::MinMaxAspectRatio() {
    if (auto* m = Get()) m->ApplyFit(Fit::MinMaxAspectRatio);
}

Engine::GameObject* UIManager::rootObject() const {
    auto* scaler = rootCanvasScaler.Get();
    return scaler ? scaler->gameObject() : gameObject();
}

// Reading ----------------------------------------------------------------------------------------

std::vector<Engine::Handle<UIBase>> UIManager::uiCaches() {
    // Handed out as a copy, so a caller can close windows while walking the result.
    auto* m = Get();
    return m ? m->uiList : Handles{};
}

std::vector<Engine::Handle<UIBase>> UIManager::dialogCaches() {
    auto* m = Get();
    return m ? m->dialogList : Handles{};
}

// Hidden windows that are still cached count too; dialogs do not.
int UIManager::depth() {
    auto* m = Get();
    return m ? static_cast<int>(m->uiList.size()) : 0;
}

UIBase* UIManager::currentUI() {
    auto* m = instance.Get();
    return m ? m->_currentUI.Get() : nullptr;
}

UIDialog* UIManager::currentDialog() {
    auto* m = instance.Get();
    return m ? m->_currentDialog.Get() : nullptr;
}

UIBase* UIManager::root() {
    auto* m = Get();
    return m ? FindNamed(m->uiList, HomeAsset) : nullptr;
}

Engine::Camera* UIManager::mainCamera() {
    auto* m = instance.Get();
    return m ? m->cam.Get() : nullptr;
}

Engine::CanvasScaler* UIManager::canvasScaler() {
    auto* m = instance.Get();
    return m ? m->rootCanvasScaler.Get() : nullptr;
}

Engine::Vector2 UIManager::referenceResolution() {
    auto* scaler = canvasScaler();
    return scaler ? scaler->referenceResolution : Engine::Vector2{};
}

Engine::Vector2 UIManager::halfReferenceResolution() {
    return referenceResolution() * 0.5f;
}

// Setting up a loaded window or dialog --------------------------------------------------------------

UIBase* UIManager::SetUpLoaded(Kind kind, const std::shared_ptr<Engine::Object>& asset, const std::string& bundle,
                               const std::string& assetName, UIBase* parent) {
    // Every failure gives back the reference the load took.
    if (!asset) {
        Log::RD::LogFormat("加载失败 {0}/{1}", bundle, assetName);
        GiveBack(bundle);
        return nullptr;
    }
    // The load asks for a plain Object, so the check that the asset is really a template has to
    // happen here.
    auto prefab = std::dynamic_pointer_cast<Engine::GameObjectTemplate>(asset);
    if (!prefab) {
        Log::RD::LogFormat("资源不是" + std::string(Engine::TypeName(Engine::AssetType::GameObject)) + "类型 {0}/{1}",
                           bundle, assetName);
        GiveBack(bundle);
        return nullptr;
    }
    auto* object = prefab->Instantiate(rootObject());
    // A dialog's root needs a UIDialog; a plain UIBase there counts as a failure.
    UIBase* ui = kind == Kind::Dialog ? object->GetComponent<UIDialog>() : object->GetComponent<UIBase>();
    if (!ui) {
        Log::RD::LogFormat(kind == Kind::Dialog ? "获取Dialog组件失败 {0}/{1}" : "获取UI组件失败 {0}/{1}", bundle,
                           assetName);
        Engine::Object::Destroy(object);
        GiveBack(bundle);
        return nullptr;
    }
    // From here on the window owns the bundle reference and releases it in CleanUp, so later steps
    // must not give it back as well.
    ui->SetBundle(bundle);
    // Replaces the object's name that Initialize stored. FindNamed and the domain walk go by this
    // value.
    ui->name = assetName;
    ui->SetCamera(cam.Get());
    ui->SetSortingOrder(sortingOrder);
    ui->SetParent(parent);
    auto* rect = object->GetComponent<Engine::RectTransform>();
    if (!rect) rect = object->AddComponent<Engine::RectTransform>();
    rect->localScale = {1.0f, 1.0f, 1.0f};
    rect->anchoredPosition = {};
    // With both anchors on one point, sizeDelta is the window's actual size, so the next line
    // gives it the fitted size around that point.
    rect->anchorMin = rect->anchorMax = rect->pivot = anchor;
    rect->sizeDelta = size;
    // Two modes overrule the template's flag; in any other mode the window keeps its own.
    if (destroyMode == DestroyMode::NotDestroy) ui->SetDontDestroy(true);
    if (destroyMode == DestroyMode::Destroy) ui->SetDontDestroy(false);
    (kind == Kind::Dialog ? dialogList : uiList).emplace_back(ui);
    return ui;
}

// Window steps -------------------------------------------------------------------------------------

void UIManager::HideCurrent() {
    // The window stays cached and _currentUI still points to it; the caller decides what becomes
    // current.
    if (auto* current = _currentUI.Get()) {
        current->Hide();
        Raise(onClose, current);
    }
}

void UIManager::HideOrDestroyCurrentUI() {
    auto* current = _currentUI.Get();
    if (!current) return;
    // A window marked dontDestroy stays in the cache, hidden, so that a later open finds it again.
    // Any other is taken out and destroyed.
    if (current->dontDestroy())
        current->Hide();
    else
        DetachAndClose(uiList, current);
    // A destroyed window stays readable until the end of the frame.
    Raise(onClose, current);
    _currentUI = {};
}

void UIManager::ResumeCurrent() {
    if (auto* current = _currentUI.Get()) {
        current->Resume();
        Raise(onWillBecomeVisible, current);
    }
}

// Tells whether ui was opened from current, by the parent link if there is one, else by the parent
// asset's name. SwitchTo then merely hides current, which leaves it ready for CloseUI to return
// to. For example, with no parent link and parentAsset "Shop", a current window named "Shop" is
// kept.
bool UIManager::HasAssociation(UIBase* current, UIBase* ui) const {
    if (!current) return false;
    if (!ui->parent()) return current->name == ui->parentAsset();
    return current == ui->parent();
}

void UIManager::SwitchTo(UIBase* ui) {
    // Held as a handle because closing the old window can take the new one with it through its
    // domain, or a close listener can destroy it.
    Engine::Handle<UIBase> target = ui;
    if (HasAssociation(_currentUI.Get(), ui))
        HideCurrent();
    else
        HideOrDestroyCurrentUI();
    _currentUI = target;
}

// Windows ----------------------------------------------------------------------------------------

// A cached window: reopened when it is current already (and answered), else brought back.
UIBase* UIManager::BringBack(UIBase* found, UIBase* parent, const UIDelegate& pre, const UIDelegate& post,
                             const ObjectArray& args) {
    auto* current = _currentUI.Get();
    if (current && current->name == found->name) {
        Call(pre, found, args);
        found->Reopen();
        Call(post, found, args);
        return found;
    }
    Engine::Handle<UIBase> window = found;
    // Must precede SwitchTo, which decides by this link whether the current window is hidden or
    // destroyed. It also sets where CloseUI goes back to.
    found->SetParent(parent);
    Call(pre, found, args);
    // The callback may have destroyed the window; the current one is then left showing.
    if (!window) return nullptr;
    SwitchTo(found);
    Raise(onOpen, window.Get());
    ResumeCurrent();
    // Read through the handle once more, since listeners and resume hooks run in between; the
    // callback can therefore receive null.
    Call(post, window.Get(), args);
    return nullptr;
}

// Returns a window only if the requested one is already current. For a cached window brought back,
// or one still to be loaded, the result is null and the callbacks are the way to reach it.
UIBase* UIManager::Open(const std::string& bundleName, const std::string& assetName, UIBase* parent,
                        const UIDelegate& preResumeCallback, const UIDelegate& postResumeCallback,
                        ObjectArray args) {
    auto* m = Get();
    if (!m) return nullptr;
    if (auto* found = FindNamed(m->uiList, assetName))
        return m->BringBack(found, parent, preResumeCallback, postResumeCallback, args);
    // Null tells listeners that a load is starting and no window exists yet. The event is not
    // raised again when the window arrives.
    Raise(onOpen, static_cast<UIBase*>(nullptr));
    // The indexes are a contract with OnWindowLoaded: 0 bundle, 1 asset, 2 parent, 3 and 4 the
    // callbacks, 5 the arguments. The parent travels as a handle because it may be destroyed while
    // the load runs.
    ObjectArray values{bundleName,
                       assetName,
                       Engine::Handle<UIBase>(parent),
                       preResumeCallback,
                       postResumeCallback,
                       std::move(args)};
    Wrapper::LoadAssetAsyncOfType(typeid(Engine::Object), bundleName, assetName, false, false,
                                  Wrapper::AssetCallbackWithParam(&UIManager::WindowArrived),
                                  std::move(values));
    return nullptr;
}

// Not bound to the manager: with none left (or a new one) the reference of the load still goes back.
void UIManager::WindowArrived(const std::shared_ptr<Engine::Object>& asset, const ObjectArray& param) {
    if (auto* m = Get())
        m->OnWindowLoaded(asset, param);
    else
        GiveBack(Take<std::string>(param, 0));
}

void UIManager::DialogArrived(const std::shared_ptr<Engine::Object>& asset, const ObjectArray& param) {
    if (auto* m = Get())
        m->OnDialogLoaded(asset, param);
    else
        GiveBack(Take<std::string>(param, 0));
}

void UIManager::OnWindowLoaded(const std::shared_ptr<Engine::Object>& asset, const ObjectArray& param) {
    Prune();
    FinishWindowLoad(asset, Take<std::string>(param, 0), Take<std::string>(param, 1),
                     Take<Engine::Handle<UIBase>>(param, 2).Get(), Take<UIDelegate>(param, 3),
                     Take<UIDelegate>(param, 4), Take<ObjectArray>(param, 5));
}

// Common end of both kinds of load. The first callback runs while the old window is still current
// and the new one not yet resumed; the second runs after Resume.
UIBase* UIManager::FinishWindowLoad(const std::shared_ptr<Engine::Object>& asset, const std::string& bundle,
                                    const std::string& assetName, UIBase* parent, const UIDelegate& pre,
                                    const UIDelegate& post, const ObjectArray& args) {
    auto* ui = SetUpLoaded(Kind::Window, asset, bundle, assetName, parent);
    if (!ui) return nullptr;
    Engine::Handle<UIBase> window = ui;
    Call(pre, ui, args);
    if (!window) return nullptr;
    SwitchTo(ui);
    ResumeCurrent();
    Call(post, window.Get(), args);
    return window.Get();
}

// Loads directly instead of through a callback, so a newly loaded window can be returned. A cached
// window that was not current comes back as null, as in BringBack.
UIBase* UIManager::OpenInternal(const std::string& bundle, const std::string& asset) {
    auto* m = Get();
    if (!m) return nullptr;
    if (auto* found = FindNamed(m->uiList, asset)) return m->BringBack(found, nullptr, {}, {}, {});
    Raise(onOpen, static_cast<UIBase*>(nullptr));
    auto loaded = Wrapper::LoadAssetOfType(typeid(Engine::Object), bundle, asset, false, true);
    // A listener may have destroyed the manager meanwhile.
    m = Get();
    if (!m) {
        GiveBack(bundle);
        return nullptr;
    }
    return m->FinishWindowLoad(loaded, bundle, asset, nullptr, {}, {}, {});
}

UIBase* UIManager::OpenHome() {
    return OpenInternal(HomeBundle, HomeAsset);
}

void UIManager::CloseUI(bool returnHome) {
    auto* m = Get();
    if (!m) return;
    auto* current = m->_currentUI.Get();
    if (!current) return;
    // The way back is copied out first, because the next step may destroy the window that holds
    // it.
    Engine::Handle<UIBase> parent = current->parent();
    const std::string parentBundle = current->parentBundle();
    const std::string parentAsset = current->parentAsset();
    m->HideOrDestroyCurrentUI();
    // Without returnHome the manager is left with no current window.
    if (!returnHome) return;
    // Three ways back, in this order: a parent still alive is resumed, else the parent asset named
    // by the window is opened, and if its bundle or asset name is empty the home window is.
    if (auto* back = parent.Get()) {
        m->_currentUI = back;
        Raise(onOpen, back);
        m->ResumeCurrent();
    } else if (parentBundle.empty() || parentAsset.empty()) {
        OpenHome();
    } else {
        OpenInternal(parentBundle, parentAsset);
    }
}

void UIManager::DestroyHierarchyExceptHome(UIBase* home) {
    Engine::Handle<UIBase> keep = home;
    auto* current = _currentUI.Get();
    // The loop below passes over dontDestroy windows, so the current one has to be hidden here or
    // it would stay on screen.
    if (current && current->dontDestroy()) current->Hide();
    // Walks a copy from the newest entry to the oldest, as closes change uiList on the way.
    const Handles snapshot = uiList;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        auto* ui = it->Get();
        if (!Usable(ui) || (keep && ui == keep.Get()) || ui->dontDestroy()) continue;
        // An earlier close may have removed this entry through its domain; only what is still
        // cached is closed.
        if (std::find(uiList.begin(), uiList.end(), *it) == uiList.end()) continue;
        DetachAndClose(uiList, ui);
    }
    // Raised once, for the window that was current, not for each one closed. The argument is null
    // if there was none.
    Raise(onClose, current);
    _currentUI = {};
}

void UIManager::ReturnToHome() {
    auto* m = Get();
    if (!m) return;
    Engine::Handle<UIBase> home = root();
    // If home is already current, neither branch applies: the other windows stay and just the
    // dialogs below are cleared.
    if (!home) {
        m->DestroyHierarchyExceptHome(nullptr);
        OpenHome();
    } else if (home.Get() != m->_currentUI.Get()) {
        m->DestroyHierarchyExceptHome(home.Get());
        // Checked again, since one of the closes may have taken the home window along.
        if (home) {
            m->_currentUI = home;
            Raise(onOpen, home.Get());
            m->ResumeCurrent();
        }
    }
    // The listeners and closes above may have removed or replaced the manager, so it is fetched
    // again before the dialogs.
    m = Get();
    if (!m) return;
    if (auto* dialog = m->_currentDialog.Get(); dialog && dialog->dontDestroy()) dialog->Hide();
    const Handles snapshot = m->dialogList;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        auto* dialog = it->Get();
        if (!Usable(dialog) || dialog->dontDestroy()) continue;
        if (std::find(m->dialogList.begin(), m->dialogList.end(), *it) == m->dialogList.end()) continue;
        DetachAndClose(m->dialogList, dialog);
    }
    m->_currentDialog = {};
}

// Dialogs ----------------------------------------------------------------------------------------

void UIManager::HideCurrentDialog(UIDialog* dialog) {
    // Null is an ordinary case: the first dialog to open has no predecessor to hide.
    if (!dialog || dialog->IsDestroyed()) return;
    dialog->Hide();
    Raise(onHideDialog, dialog);
}

void UIManager::ResumeCurrentDialog(UIDialog* dialog) {
    if (!dialog || dialog->IsDestroyed()) return;
    dialog->Resume();
    Raise(onDialogWillBecomeVisible, dialog);
}

void UIManager::OpenDialog(const std::string& bundleName, const std::string& assetName, UIBase* parent,
                           const UIDelegate& preResumeCallback, const UIDelegate& postResumeCallback,
                           ObjectArray args) {
    if (auto* m = Get())
        m->OpenDialogInternal(false, bundleName, assetName, parent, preResumeCallback, postResumeCallback,
                              std::move(args));
}

// Unlike OpenDialog, leaves the dialog below visible and merely takes away its input.
void UIManager::OpenDialogAdditive(const std::string& bundleName, const std::string& assetName, UIBase* parent,
                                   const UIDelegate& preResumeCallback, const UIDelegate& postResumeCallback,
                                   ObjectArray args) {
    if (auto* m = Get())
        m->OpenDialogInternal(true, bundleName, assetName, parent, preResumeCallback, postResumeCallback,
                              std::move(args));
}

void UIManager::OpenDialogInternal(bool additive, const std::string& bundleName, const std::string& assetName,
                                   UIBase* parent, const UIDelegate& pre, const UIDelegate& post,
                                   ObjectArray args) {
    // A dialog that is not interruptible turns the request down with no event or callback, even a
    // request for that same dialog.
    if (auto* current = _currentDialog.Get(); current && !current->interruptible()) return;
    auto* found = dynamic_cast<UIDialog*>(FindNamed(dialogList, assetName));
    if (found) {
        auto* current = _currentDialog.Get();
        if (current && current->name == assetName) {
            Call(pre, found, args);
            found->Reopen();
            Call(post, found, args);
            return;
        }
        Engine::Handle<UIDialog> dialog = found;
        found->SetParent(parent);
        Call(pre, found, args);
        if (!additive)
            HideCurrentDialog(_currentDialog.Get());
        else if (auto* shown = _currentDialog.Get())
            shown->SetInteractable(false);
        // Set before the event, so a listener that asks for currentDialog gets the new one.
        _currentDialog = dialog;
        Raise(onOpenDialog, dialog.Get());
        ResumeCurrentDialog(dialog.Get());
        Call(post, dialog.Get(), args);
    } else {
        Raise(onOpenDialog, static_cast<UIDialog*>(nullptr));
        // The first six entries follow the order used in Open; index 6 carries the mode to
        // OnDialogLoaded.
        ObjectArray values{bundleName,
                           assetName,
                           Engine::Handle<UIBase>(parent),
                           pre,
                           post,
                           std::move(args),
                           additive};
        // A window already made not interactable by a load under way keeps the state it had before.
        if (!_currentDialog.Get() &&
            (_dialogLoadsPending == 0 || _windowBeforeDialogLoad.Get() != _currentUI.Get())) {
            // With two loads in a row over an interactable window, the first records true and the
            // window is then switched off. The second finds a load pending over the same window
            // and keeps true, where a fresh reading would give false.
            _windowBeforeDialogLoad = _currentUI;
            _windowWasInteractable = _currentUI.Get() && _currentUI->interactable();
        }
        // Counted before the request, so the number also holds if the answer comes at once.
        ++_dialogLoadsPending;
        Wrapper::LoadAssetAsyncOfType(typeid(Engine::Object), bundleName, assetName, false, false,
                                      Wrapper::AssetCallbackWithParam(&UIManager::DialogArrived),
                                      std::move(values));
    }
    // Both branches end here. For a load this blocks the window from the request on, not from the
    // dialog's arrival.
    if (auto* window = _currentUI.Get()) window->SetInteractable(false);
}

void UIManager::OnDialogLoaded(const std::shared_ptr<Engine::Object>& asset, const ObjectArray& param) {
    Prune();
    // A load this manager did not start (it replaced the one that did) counts for nothing.
    _dialogLoadsPending = std::max(0, _dialogLoadsPending - 1);
    const auto args = Take<ObjectArray>(param, 5);
    auto* loaded = SetUpLoaded(Kind::Dialog, asset, Take<std::string>(param, 0), Take<std::string>(param, 1),
                               Take<Engine::Handle<UIBase>>(param, 2).Get());
    if (!loaded) {
        // The window was made not interactable when the load started; with no dialog over it and
        // none on the way, nothing else would give it back its input.
        auto* window = _currentUI.Get();
        // The recorded value is put back instead of a plain true, so a window that took no input
        // before the load does not gain it. If the current window changed meanwhile, the record
        // does not apply to it.
        if (window && window == _windowBeforeDialogLoad.Get() && !_currentDialog.Get() &&
            _dialogLoadsPending == 0)
            window->SetInteractable(_windowWasInteractable);
        return;
    }
    // The cast holds because SetUpLoaded accepts a dialog only with a UIDialog component.
    Engine::Handle<UIDialog> dialog = static_cast<UIDialog*>(loaded);
    Call(Take<UIDelegate>(param, 3), dialog.Get(), args);
    // Repeated on arrival, because another window may have become current while the load ran.
    if (auto* window = _currentUI.Get()) window->SetInteractable(false);
    if (!Take<bool>(param, 6))
        HideCurrentDialog(_currentDialog.Get());
    else if (auto* shown = _currentDialog.Get())
        shown->SetInteractable(false);
    if (!dialog) return;
    _currentDialog = dialog;
    ResumeCurrentDialog(dialog.Get());
    Call(Take<UIDelegate>(param, 4), dialog.Get(), args);
}

void UIManager::CloseDialog(bool forceClose) {
    auto* m = Get();
    if (!m) return;
    auto* closing = m->_currentDialog.Get();
    // An uninterruptible dialog stays open unless the caller forces the close.
    if (!closing || (!closing->interruptible() && !forceClose)) return;
    Engine::Handle<UIDialog> dialog = closing;
    // Null if the dialog was opened from a plain window; input then goes back to the current
    // window further down.
    Engine::Handle<UIDialog> parent = dynamic_cast<UIDialog*>(closing->parent());
    // Moved on before the event, so listeners already see the parent as the current dialog.
    m->_currentDialog = parent;
    Raise(onCloseDialog, closing);
    // A listener may have closed the dialog itself, in which case there is nothing left to do for
    // it.
    if (Usable(dialog.Get())) {
        if (closing->dontDestroy())
            m->HideCurrentDialog(closing);
        else
            DetachAndClose(m->dialogList, closing);
    }
    if (auto* back = parent.Get()) {
        m->_currentDialog = parent;
        // A parent hidden by this dialog is resumed. One that stayed visible under an additive
        // dialog only needs its input back.
        if (!back->visible()) {
            Raise(onOpenDialog, back);
            m->ResumeCurrentDialog(back);
        }
        if (parent) back->SetInteractable(true);
    } else if (auto* window = m->_currentUI.Get()) {
        window->SetInteractable(true);
    }
}

void UIManager::CloseAllDialogs(bool forceClose) {
    auto* m = Get();
    if (!m) return;
    auto* first = m->_currentDialog.Get();
    if (!first) return;
    m->_currentDialog = {};
    // The chain is read before anything closes; a parent link back into the chain ends it.
    std::vector<Engine::Handle<UIDialog>> chain;
    std::unordered_set<const UIBase*> seen;
    // Follows parent links from the top dialog down and stops at a parent that is not a dialog.
    // Cached dialogs outside this chain are not closed by the loop below. Two dialogs that name
    // each other as parent give two entries, as the third insert fails.
    for (UIDialog* d = first; d && seen.insert(d).second; d = dynamic_cast<UIDialog*>(d->parent()))
        chain.emplace_back(d);
    for (const auto& handle : chain) {
        auto* dialog = handle.Get();
        if (!Usable(dialog)) continue;
        if (forceClose || dialog->interruptible()) {
            Raise(onCloseDialog, dialog);
            // The listener just called may have closed this dialog.
            if (!Usable(handle.Get())) continue;
            if (dialog->dontDestroy())
                dialog->Hide();
            else
                DetachAndClose(m->dialogList, dialog);
        } else {
            // The chain runs from the top dialog to its ancestors, so if several refuse to close,
            // the last one reached ends up current.
            m->_currentDialog = handle;
        }
    }
    if (auto* window = m->_currentUI.Get()) window->SetInteractable(true);
}

// Destroying -------------------------------------------------------------------------------------

bool UIManager::RemoveFromCache(const std::string& name) {
    auto* m = Get();
    if (!m || name.empty()) return false;
    // Dialogs are searched first and one entry is closed per call; a window with the same name as
    // a dialog stays cached.
    for (auto* list : {&m->dialogList, &m->uiList})
        if (auto* ui = FindNamed(*list, name)) {
            DetachAndClose(*list, ui);
            return true;
        }
    return false;
}

bool UIManager::RemoveFromCache(UIBase* ui) {
    return ui ? RemoveFromCache(ui->name) : false;
}

// Closes the windows and dialogs that name this domain, and CleanUp calls it with the closing
// window's name. Closing "Shop" thus closes entries whose domain is "Shop", and each of those
// starts a walk for its own name.
void UIManager::RemoveDomain(const std::string& domain) {
    auto* m = Get();
    if (!m || domain.empty()) return;
    for (auto* list : {&m->dialogList, &m->uiList}) {
        // From the start each time: every close may remove other entries through its own domain.
        for (;;) {
            auto it = std::find_if(list->begin(), list->end(), [&domain](const Engine::Handle<UIBase>& h) {
                auto* ui = h.Get();
                // An empty domain means no owner. The last test leaves out a window that names
                // itself as its domain.
                return Usable(ui) && !ui->domain().empty() && ui->domain() == domain && ui->name != domain;
            });
            if (it == list->end()) break;
            DetachAndClose(*list, it->Get());
        }
    }
}

void UIManager::Forget() {
    auto* m = Get();
    if (!m) return;
    // With no current window the window cache is left alone and only the dialogs go.
    if (auto* current = m->_currentUI.Get()) {
        for (const auto& handle : m->uiList)
            if (handle.Get() != current) m->dirtyList.push_back(handle);
        // The others leave the cache before the first one closes, so domain walks started by the
        // closes do not meet them there.
        std::erase_if(m->uiList, [current](const auto& h) { return h.Get() != current; });
        // Moved out first, so that a Forget from inside a close starts with an empty list.
        Handles dirty;
        dirty.swap(m->dirtyList);
        for (const auto& handle : dirty)
            if (auto* ui = handle.Get(); Usable(ui)) {
                ui->Hide();
                ui->CloseInternal();
            }
    }
    // Raised for the current dialog alone; the other cached dialogs close without an event.
    if (auto* dialog = m->_currentDialog.Get()) Raise(onCloseDialog, dialog);
    // Fetched again, as the closes and the listener may have removed the manager.
    if (!(m = Get())) return;
    CloseEvery(m->dialogList);
    m->_currentDialog = {};
}

void UIManager::Reset() {
    auto* m = Get();
    if (!m) return;
    // Unlike ReturnToHome, this ignores dontDestroy: both caches are emptied, and no close event
    // is raised for the entries.
    CloseEvery(m->uiList);
    CloseEvery(m->dialogList);
    m->_currentUI = {};
}

}  // namespace Framework::UI
