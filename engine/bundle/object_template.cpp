#include "engine/bundle/object_template.hpp"

#include <nlohmann/json.hpp>

#include <limits>

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/field_values_json.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/scene.hpp"

namespace Engine {
namespace {
using Json = nlohmann::json;

struct ParseError {
    std::string message;
};

// Separates an absent key from a wrong one. Absent gives null and the caller keeps its default;
// present with another type throws, so "active": null is an error and does not mean true. The
// pointer refers into `object` and is good only while that JSON value lives.
const Json* Member(const Json& object, const char* key, bool (Json::*isType)() const noexcept,
                   const char* what, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    if (!((*it).*isType)()) throw ParseError{where + ": \"" + key + "\" must be " + what};
    return &*it;
}

// Parses one object and recurses into its children, extending the path used in messages, such as
// "Panel/Title" for a child and "Panel/Title Label" for a component on it. The root has depth 0,
// so children down to depth 64 are accepted and one at 65 fails the whole parse. The limit bounds
// the recursion here and, for parsed trees, in Populate.
ObjectTemplate ParseObject(const Json& json, const std::string& parentPath, int depth) {
    if (depth > ObjectTemplate::kMaxDepth)
        throw ParseError{"object tree nested deeper than " + std::to_string(ObjectTemplate::kMaxDepth) +
                         " levels"};
    if (!json.is_object())
        throw ParseError{(parentPath.empty() ? "object" : parentPath + ": child") + " is not a JSON object"};
    ObjectTemplate node;
    auto name = json.find("name");
    if (name == json.end() || !name->is_string())
        throw ParseError{(parentPath.empty() ? "object" : parentPath + ": child") +
                         " needs a \"name\" string"};
    node.name = name->get<std::string>();
    const std::string path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
    if (auto* active = Member(json, "active", &Json::is_boolean, "a boolean", path))
        node.active = active->get<bool>();
    if (auto* tag = Member(json, "tag", &Json::is_string, "a string", path))
        node.tag = tag->get<std::string>();
    if (auto* layer = Member(json, "layer", &Json::is_number_integer, "an integer", path)) {
        // Read as a wide integer and range-checked before narrowing: 4294967296 cast straight to
        // int would typically become 0 and pass as a valid layer.
        const auto value = layer->get<long long>();
        if (value < 0 || value > 31) throw ParseError{path + ": \"layer\" must be 0 to 31"};
        node.layer = static_cast<int>(value);
    }
    if (auto* components = Member(json, "components", &Json::is_array, "an array", path)) {
        for (const auto& item : *components) {
            if (!item.is_object()) throw ParseError{path + ": a component is not a JSON object"};
            auto type = item.find("type");
            if (type == item.end() || !type->is_string() || type->get<std::string>().empty())
                throw ParseError{path + ": a component needs a \"type\" name"};
            ComponentTemplate component;
            component.type = type->get<std::string>();
            const std::string where = path + " " + component.type;
            if (auto* enabled = Member(item, "enabled", &Json::is_boolean, "a boolean", where))
                component.enabled = enabled->get<bool>();
            // A component without "fields" gets values made from an empty object, so both cases go
            // through Make.
            if (auto* fields = Member(item, "fields", &Json::is_object, "an object", where))
                component.fields = FieldValuesAccess::Make(*fields, where);
            else
                component.fields = FieldValuesAccess::Make(Json::object(), where);
            node.components.push_back(std::move(component));
        }
    }
    if (auto* children = Member(json, "children", &Json::is_array, "an array", path))
        for (const auto& child : *children) node.children.push_back(ParseObject(child, path, depth + 1));
    return node;
}

// A component made from a template, waiting for the references of its tree.
struct PendingLink {
    Handle<Component> component;
    const ComponentTemplate* source;
    Handle<GameObject> root;
};

void Populate(GameObject& object, const ObjectTemplate& node, GameObject& root, std::vector<PendingLink>& links) {
    object.tag = node.tag;
    object.layer = node.layer;
    for (const auto& c : node.components) {
        Component* component = ComponentTypes::Add(c.type, object, c.fields);
        if (!component) {
            Debug::LogWarning("unknown component type '" + c.type + "' on object '" + node.name +
                              "' is skipped");
            continue;
        }
        if (!c.enabled) component->SetEnabled(false);
        links.push_back({component, &c, &root});
    }
    for (const auto& childNode : node.children) {
        GameObject* child = GameObject::Create(childNode.name, &object);
        if (!childNode.active) child->SetActive(false);
        Populate(*child, childNode, root, links);
    }
}

void Link(const std::vector<PendingLink>& links) {
    for (const auto& link : links) {
        Component* component = link.component.Get();
        GameObject* root = link.root.Get();
        if (component && root) ComponentTypes::Link(link.source->type, *component, link.source->fields, ObjectLinks(*root));
    }
}
}  // namespace

std::optional<ObjectTemplate> ObjectTemplate::Parse(std::string_view text, std::string* error) {
    auto json = ParseLimitedJson(text, error);
    if (!json) return std::nullopt;
    try {
        return ParseObject(*json, "", 0);
    } catch (const ParseError& e) {
        if (error) *error = e.message;
        return std::nullopt;
    }
}

// Each root is parsed with an empty path and depth 0, so the depth limit counts per root. One bad
// root rejects the whole scene, while an empty "objects" array succeeds with an empty list, which
// callers can tell from nullopt.
std::optional<std::vector<ObjectTemplate>> ObjectTemplate::ParseScene(std::string_view text,
                                                                      std::string* error) {
    auto json = ParseLimitedJson(text, error);
    if (!json) return std::nullopt;
    try {
        if (!json->is_object()) throw ParseError{"scene description is not a JSON object"};
        auto objects = json->find("objects");
        if (objects == json->end() || !objects->is_array())
            throw ParseError{"scene description needs an \"objects\" array"};
        std::vector<ObjectTemplate> roots;
        for (const auto& object : *objects) roots.push_back(ParseObject(object, "", 0));
        return roots;
    } catch (const ParseError& e) {
        if (error) *error = e.message;
        return std::nullopt;
    }
}

GameObject* ObjectTemplate::Instantiate(GameObject* parent) const {
    GameObject* root = GameObject::Create(name, parent);
    root->SetActive(false);
    std::vector<PendingLink> links;
    Populate(*root, *this, *root, links);
    Link(links);
    if (active && !root->IsDestroyed()) root->SetActive(true);
    return root;
}

std::vector<GameObject*> ObjectTemplate::InstantiateAll(const std::vector<ObjectTemplate>& roots,
                                                        Scene& scene) {
    std::vector<GameObject*> created;
    created.reserve(roots.size());
    std::vector<PendingLink> links;
    for (const auto& node : roots) {
        GameObject* root = GameObject::CreateIn(scene, node.name);
        root->SetActive(false);
        Populate(*root, node, *root, links);
        created.push_back(root);
    }
    Link(links);
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (roots[i].active && !created[i]->IsDestroyed()) created[i]->SetActive(true);
    return created;
}

}  // namespace Engine
