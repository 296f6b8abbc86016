#pragma once

#include <array>
#include <vector>

#include "engine/ui/ui_vertex.hpp"

namespace Engine {

// The vertex list of a UI element and its triangles (three vertex indices each). A graphic fills
// one when it rebuilds and hands it to the mesh effects on its object, which rewrite it.
class MeshBuilder {
public:
    int vertexCount() const { return static_cast<int>(_vertices.size()); }
    int triangleCount() const { return static_cast<int>(_indices.size() / 3); }
    const std::vector<UIVertex>& vertices() const { return _vertices; }
    const std::vector<int>& indices() const { return _indices; }

    // Throw std::out_of_range for an index outside the list.
    UIVertex ReadVertex(int index) const;
    void SetVertex(int index, const UIVertex& vertex);

    void AddVertex(const UIVertex& vertex) { _vertices.push_back(vertex); }
    // Throws std::out_of_range unless all three vertices exist.
    void AddTriangle(int a, int b, int c);
    // Appends four vertices a, b, c, d with the triangles (a, b, c) and (c, d, a).
    void AddQuad(const std::array<UIVertex, 4>& corners);
    void Clear();
    // Replaces the whole mesh. Throws std::invalid_argument (and keeps the mesh) unless the indices
    // are whole triangles of vertices in the list.
    void Replace(std::vector<UIVertex> vertices, std::vector<int> indices);

private:
    std::vector<UIVertex> _vertices;
    std::vector<int> _indices;
};

}  // namespace Engine
