// The tree models of Media/Models, read with a real OBJ reader: each one is
// upright, 200 units tall with its foot at y = 0, finite, with unit normals
// for every corner, small, and shaped like its kind.

#include "files/TemplateShows.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cmath>
#include <string>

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

float Widest(const Shape& s, int from, int to)
{
    return *std::max_element(s.reach + from, s.reach + to);
}

TEST(MediaModelsTest, EveryTreeModelLoadsUprightAndTwoHundredUnitsTall)
{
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
        EXPECT_EQ(reader.GetMaterials().size(), 2u) << "bark and foliage";

        for (float v : attrib.vertices)
            ASSERT_TRUE(std::isfinite(v));
        for (const auto& shape : reader.GetShapes())
            for (const auto& index : shape.mesh.indices) {
                ASSERT_GE(index.normal_index, 0) << "a corner without a normal";
                const float* n = &attrib.normals[size_t(index.normal_index) * 3];
                ASSERT_TRUE(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]));
                EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 0.01);
            }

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
            // Cones: broad low down, a point at the top.
            EXPECT_GT(low, 2.5f * high);
            EXPECT_LT(width, 0.6f * height);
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
