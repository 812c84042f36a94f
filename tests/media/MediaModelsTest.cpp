// The tree models of Media/Models, read with a real OBJ reader: each one is
// upright, 200 units tall with its foot at y = 0, finite, with unit normals
// for every corner that face the way their triangles do, no triangles on top
// of each other or without area, small, with its own foliage material, and
// shaped like its kind.

#include "files/TemplateShows.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

struct Shape
{
    float minY = 1e30f, maxY = -1e30f;
    // The largest distance from the trunk's axis in ten bands of height.
    float reach[10] = {};
    float footReach = 0; // of the points within a unit of the ground
    size_t triangles = 0;
};

Shape Measure(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes)
{
    Shape s;
    for (size_t i = 0; i + 2 < attrib.vertices.size(); i += 3) {
        s.minY = std::min(s.minY, attrib.vertices[i + 1]);
        s.maxY = std::max(s.maxY, attrib.vertices[i + 1]);
    }
    for (size_t i = 0; i + 2 < attrib.vertices.size(); i += 3) {
        const float x = attrib.vertices[i], y = attrib.vertices[i + 1], z = attrib.vertices[i + 2];
        const float r = std::sqrt(x * x + z * z);
        const int band = std::clamp(int((y - s.minY) / (s.maxY - s.minY) * 10), 0, 9);
        s.reach[band] = std::max(s.reach[band], r);
        if (y - s.minY < 1)
            s.footReach = std::max(s.footReach, r);
    }
    for (const auto& shape : shapes)
        s.triangles += shape.mesh.num_face_vertices.size();
    return s;
}

struct Vec3
{
    double x = 0, y = 0, z = 0;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Distance(Vec3 a, Vec3 b) { return std::sqrt(Dot(a - b, a - b)); }

struct Triangle
{
    std::array<Vec3, 3> corner, normal;
    Vec3 Face() const { return Cross(corner[1] - corner[0], corner[2] - corner[0]); } // twice the area long
};

std::vector<Triangle> Triangles(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes)
{
    std::vector<Triangle> triangles;
    auto at = [](const std::vector<float>& v, int i) {
        return Vec3{v[size_t(i) * 3], v[size_t(i) * 3 + 1], v[size_t(i) * 3 + 2]};
    };
    for (const auto& shape : shapes)
        for (size_t f = 0; f + 2 < shape.mesh.indices.size(); f += 3) {
            Triangle t;
            for (size_t k = 0; k < 3; ++k) {
                t.corner[k] = at(attrib.vertices, shape.mesh.indices[f + k].vertex_index);
                t.normal[k] = at(attrib.normals, shape.mesh.indices[f + k].normal_index);
            }
            triangles.push_back(t);
        }
    return triangles;
}

// Pairs of triangles on the same three places (to within a twentieth of a
// unit): a renderer draws both at the same depth, and they flicker.
int CoincidentPairs(std::vector<Triangle> triangles)
{
    constexpr double near = 0.05;
    auto centre = [](const Triangle& t) { return (t.corner[0].x + t.corner[1].x + t.corner[2].x) / 3; };
    std::sort(triangles.begin(), triangles.end(),
              [&](const Triangle& a, const Triangle& b) { return centre(a) < centre(b); });
    int pairs = 0;
    for (size_t i = 0; i < triangles.size(); ++i)
        for (size_t j = i + 1; j < triangles.size() && centre(triangles[j]) - centre(triangles[i]) < near; ++j) {
            bool same = true;
            for (const Vec3& p : triangles[i].corner) {
                bool found = false;
                for (const Vec3& q : triangles[j].corner)
                    found = found || Distance(p, q) < near;
                same = same && found;
            }
            pairs += same;
        }
    return pairs;
}

float Widest(const Shape& s, int from, int to)
{
    return *std::max_element(s.reach + from, s.reach + to);
}

TEST(MediaModelsTest, EveryTreeModelLoadsUprightAndTwoHundredUnitsTall)
{
    std::set<std::string> foliage;
    for (const MString& name : TreeNames) {
        const std::string tree = name.ToUtf8();
        SCOPED_TRACE(tree);
        const std::string path = BinaryPath("Media/Models/" + tree + ".obj");
        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        config.triangulate = true;
        ASSERT_TRUE(reader.ParseFromFile(path, config)) << reader.Error();
        EXPECT_EQ(reader.Warning(), "") << "its material file is found and read";
        const auto& attrib = reader.GetAttrib();
        ASSERT_FALSE(attrib.vertices.empty());
        ASSERT_FALSE(reader.GetShapes().empty());
        // The bark and each kind's own foliage, from the one material file.
        std::set<std::string> used;
        for (const auto& shape : reader.GetShapes())
            for (int id : shape.mesh.material_ids) {
                ASSERT_GE(id, 0) << "a face without a material";
                used.insert(reader.GetMaterials()[size_t(id)].name);
            }
        EXPECT_TRUE(used.count("Bark"));
        used.erase("Bark");
        ASSERT_EQ(used.size(), 1u) << "one foliage material";
        EXPECT_TRUE(foliage.insert(*used.begin()).second) << *used.begin() << " is another kind's";

        for (float v : attrib.vertices)
            ASSERT_TRUE(std::isfinite(v));
        for (const auto& shape : reader.GetShapes())
            for (const auto& index : shape.mesh.indices) {
                ASSERT_GE(index.normal_index, 0) << "a corner without a normal";
                const float* n = &attrib.normals[size_t(index.normal_index) * 3];
                ASSERT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]));
                EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 0.01);
            }

        // Surfaces a renderer draws cleanly: no two triangles on the same
        // place, none without area, and every corner's normal on the side
        // its face looks to, so no corner is lit from behind.
        const std::vector<Triangle> triangles = Triangles(attrib, reader.GetShapes());
        EXPECT_EQ(CoincidentPairs(triangles), 0);
        int flat = 0, against = 0;
        for (const Triangle& t : triangles) {
            const Vec3 face = t.Face();
            flat += Dot(face, face) < 1e-6;
            bool wrong = false;
            for (const Vec3& n : t.normal)
                wrong = wrong || Dot(n, face) <= 0;
            against += wrong;
        }
        EXPECT_EQ(flat, 0) << "triangles without area";
        EXPECT_EQ(against, 0) << "triangles with a corner whose normal points against the face";

        const Shape s = Measure(attrib, reader.GetShapes());
        EXPECT_FLOAT_EQ(s.minY, 0.0f) << "the foot stands on y = 0";
        EXPECT_NEAR(s.maxY - s.minY, 200.0f, 2.0f);
        EXPECT_GT(s.footReach, 0.0f);
        EXPECT_LT(s.footReach, 20.0f) << "the trunk stands on the origin";
        EXPECT_GE(s.triangles, 200u);
        EXPECT_LE(s.triangles, 8000u) << "a few thousand triangles at most";
    }
}

TEST(MediaModelsTest, EachTreeHasTheShapeOfItsKind)
{
    for (const MString& name : TreeNames) {
        const std::string tree = name.ToUtf8();
        SCOPED_TRACE(tree);
        tinyobj::ObjReader reader;
        ASSERT_TRUE(reader.ParseFromFile(BinaryPath("Media/Models/" + tree + ".obj"))) << reader.Error();
        const Shape s = Measure(reader.GetAttrib(), reader.GetShapes());
        const float height = s.maxY - s.minY;
        const float width = 2 * Widest(s, 0, 10);
        const float low = Widest(s, 2, 5), high = Widest(s, 8, 10);
        if (tree == "Fir" || tree == "Spruce") {
            // Cones: broad low down, a point at the top; the fir broad, the
            // spruce a narrow spire.
            EXPECT_GT(low, 2.5f * high);
            if (tree == "Fir")
                EXPECT_GT(width, 0.6f * height);
            else
                EXPECT_LT(width, 0.4f * height);
        } else if (tree == "Juniper") {
            EXPECT_LT(width, 0.35f * height) << "a narrow column";
            EXPECT_GT(Widest(s, 2, 8), 0.08f * height);
        } else if (tree == "Palm") {
            // A bare trunk, the fronds spread at the top.
            EXPECT_LT(Widest(s, 0, 7), 0.1f * height);
            EXPECT_GT(Widest(s, 7, 10), 0.3f * height);
        } else {
            // Beech, elm and oak: broad crowns over a bare trunk.
            EXPECT_GT(width, 0.6f * height);
            EXPECT_LT(Widest(s, 0, 2), 0.1f * height);
            if (tree == "Oak") {
                EXPECT_GT(width, 0.9f * height) << "wider than its neighbours";
            }
        }
    }
}

} // namespace
