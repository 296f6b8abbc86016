/*
 * Keeps a triangle list in which each index names an existing vertex. Adding a triangle or
 * replacing the mesh checks the indices before the lists change, while a quad derives its indices
 * from the vertex count. Vertices are never removed singly, so stored indices stay valid.
 */
#include "engine/ui/mesh_builder.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

bool InRange(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

void CheckVertex(int index, std::size_t count) {
    if (!InRange(index, count))
        throw std::out_of_range("mesh vertex " + std::to_string(index) + " of " + std::to_string(count));
}

}  // namespace

UIVertex MeshBuilder::ReadVertex(int index) const {
    CheckVertex(index, _vertices.size());
    return _vertices[static_cast<std::size_t>(index)];
}

void MeshBuilder::SetVertex(int index, const UIVertex& vertex) {
    CheckVertex(index, _vertices.size());
    _vertices[static_cast<std::size_t>(index)] = vertex;
}

void MeshBuilder::AddTriangle(int a, int b, int c) {
    // All three are checked before the insert, so a throw leaves no partial triangle behind.
    for (int index : {a, b, c}) CheckVertex(index, _vertices.size());
    _indices.insert(_indices.end(), {a, b, c});
}

void MeshBuilder::AddQuad(const std::array<UIVertex, 4>& corners) {
    // Must be read before the vertices go in: with 4 already present, the new triangles are (4, 5,
    // 6) and (6, 7, 4).
    const int first = vertexCount();
    _vertices.insert(_vertices.end(), corners.begin(), corners.end());
    _indices.insert(_indices.end(), {first, first + 1, first + 2, first + 2, first + 3, first});
}

void MeshBuilder::Clear() {
    _vertices.clear();
    _indices.clear();
}

void MeshBuilder::Replace(std::vector<UIVertex> vertices, std::vector<int> indices) {
    // Two empty lists pass both tests and leave an empty mesh.
    if (indices.size() % 3 != 0) throw std::invalid_argument("mesh indices are not whole triangles");
    if (!std::all_of(indices.begin(), indices.end(), [&](int i) { return InRange(i, vertices.size()); }))
        throw std::invalid_argument("mesh index outside its vertex list");
    _vertices = std::move(vertices);
    _indices = std::move(indices);
}

}  // namespace Engine
