// Draws the seven tree models of Media/Models at build time: Wavefront OBJ
// files with vertex normals, upright (y up), 200 units tall, the foot of the
// trunk at the origin, as the show's tree layer scales them by height / 200.
// Each tree is a trunk and a crown made of a few simple solids: lumpy
// spheres for the broad crowns, stacked cones for the conifers, drooping
// fronds for the palm. A shared material file names the bark and each
// kind's foliage.
//
// Usage: qx_make_tree_models <Models folder>

#include "media/generators/MediaOutput.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Vec
{
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec Unit(Vec a)
{
    const double l = Length(a);
    return l > 0 ? a * (1.0 / l) : Vec{0, 1, 0};
}

// One solid: its own vertices (shared by its triangles, so its normals come
// out smooth) and triangles wound counter-clockwise seen from outside.
struct Part
{
    std::vector<Vec> points;
    std::vector<std::array<int, 3>> triangles;
    bool twoSided = false;

    int Add(Vec p)
    {
        points.push_back(p);
        return int(points.size()) - 1;
    }
    void Triangle(int a, int b, int c) { triangles.push_back({a, b, c}); }
    void Quad(int a, int b, int c, int d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
};

struct Group
{
    std::string name, material;
    std::vector<Part> parts;
};

// A ring of n points around centre in the plane across axis.
std::vector<Vec> Ring(Vec centre, Vec axis, double radius, int n, double phase = 0)
{
    axis = Unit(axis);
    const Vec helper = std::fabs(axis.y) < 0.9 ? Vec{0, 1, 0} : Vec{1, 0, 0};
    const Vec u = Unit(Cross(helper, axis)), v = Cross(axis, u);
    std::vector<Vec> ring;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * Pi * i / n;
        ring.push_back(centre + u * (radius * std::cos(a)) + v * (radius * std::sin(a)));
    }
    return ring;
}

// A tube along the polyline spine with a radius per spine point, capped at
// the bottom when capBottom, closed to a point when the last radius is 0.
Part Tube(const std::vector<Vec>& spine, const std::vector<double>& radii, int sides, bool capBottom)
{
    Part part;
    std::vector<int> previous;
    for (size_t k = 0; k < spine.size(); ++k) {
        const Vec axis = k + 1 < spine.size() ? spine[k + 1] - spine[k] : spine[k] - spine[k - 1];
        std::vector<int> ring;
        if (radii[k] <= 0) {
            ring.assign(size_t(sides), part.Add(spine[k]));
        } else {
            for (const Vec& p : Ring(spine[k], axis, radii[k], sides))
                ring.push_back(part.Add(p));
        }
        if (!previous.empty()) {
            for (int i = 0; i < sides; ++i) {
                const int j = (i + 1) % sides;
                if (ring[i] == ring[j])
                    part.Triangle(previous[i], ring[i], previous[j]);
                else
                    part.Quad(previous[i], ring[i], ring[j], previous[j]);
            }
        }
        if (k == 0 && capBottom) {
            const int centre = part.Add(spine[0]);
            for (int i = 0; i < sides; ++i)
                part.Triangle(centre, ring[i], ring[(i + 1) % sides]);
        }
        previous = ring;
    }
    // The rings run counter-clockwise about the axis; flip so faces look out.
    for (auto& t : part.triangles)
        std::swap(t[1], t[2]);
    return part;
}

// A small deterministic wobble of a direction, for lumpy crowns.
double Lumps(double theta, double phi, int seed, double amount)
{
    return 1.0 + amount * (0.55 * std::sin(3 * phi + seed) * std::sin(2 * theta + 0.7 * seed) +
                           0.45 * std::sin(5 * phi + 2.1 * seed) * std::cos(4 * theta + 1.3 * seed));
}

// An ellipsoid of radii r around centre, its surface wobbled by amount.
Part Blob(Vec centre, Vec r, int seed, double amount, int slices = 20, int stacks = 12)
{
    Part part;
    const int top = part.Add(centre + Vec{0, r.y * Lumps(0, 0, seed, amount), 0});
    std::vector<std::vector<int>> rings;
    for (int s = 1; s < stacks; ++s) {
        const double theta = Pi * s / stacks;
        std::vector<int> ring;
        for (int i = 0; i < slices; ++i) {
            const double phi = 2 * Pi * i / slices;
            const double k = Lumps(theta, phi, seed, amount);
            ring.push_back(part.Add(centre + Vec{r.x * k * std::sin(theta) * std::cos(phi), r.y * k * std::cos(theta),
                                                 r.z * k * std::sin(theta) * std::sin(phi)}));
        }
        rings.push_back(ring);
    }
    const int bottom = part.Add(centre - Vec{0, r.y * Lumps(Pi, 0, seed, amount), 0});
    for (int i = 0; i < slices; ++i) {
        const int j = (i + 1) % slices;
        part.Triangle(top, rings.front()[j], rings.front()[i]);
        part.Triangle(bottom, rings.back()[i], rings.back()[j]);
    }
    for (size_t s = 0; s + 1 < rings.size(); ++s)
        for (int i = 0; i < slices; ++i) {
            const int j = (i + 1) % slices;
            part.Quad(rings[s][i], rings[s][j], rings[s + 1][j], rings[s + 1][i]);
        }
    return part;
}

// A cone standing on its open skirt: base ring at height y0 with radius r,
// apex at y1; the skirt droops by droop at its rim and is closed underneath.
Part Cone(double y0, double y1, double r, double droop, int sides, double phase)
{
    Part part;
    const int apex = part.Add({0, y1, 0});
    const int under = part.Add({0, y0 + droop * 0.5, 0});
    std::vector<int> rim, rimUnder, mid;
    for (int i = 0; i < sides; ++i) {
        const double a = phase + 2 * Pi * i / sides;
        // Every other rim point a little further out: the tier's branch tips.
        const double k = i % 2 ? 0.86 : 1.0;
        const Vec tip{r * k * std::cos(a), y0 - droop * k, r * k * std::sin(a)};
        rim.push_back(part.Add(tip));
        // The underside meets the top at a sharp rim: its own points there,
        // so that each side keeps its own normals.
        rimUnder.push_back(part.Add(tip));
        mid.push_back(part.Add({r * 0.5 * std::cos(a), (y0 + y1) * 0.5 - droop * 0.2, r * 0.5 * std::sin(a)}));
    }
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        part.Triangle(apex, mid[j], mid[i]);
        part.Quad(mid[i], mid[j], rim[j], rim[i]);
        part.Triangle(under, rimUnder[i], rimUnder[j]);
    }
    return part;
}

// A palm frond: a leaf strip that rises from the crown, arches out along
// heading and droops, widest in its middle; seen from both sides (the model
// gives it a back sheet, see WriteModel).
Part Frond(Vec base, double heading, double length, double rise, double width)
{
    Part part;
    part.twoSided = true;
    const Vec out{std::cos(heading), 0, std::sin(heading)}, side{-std::sin(heading), 0, std::cos(heading)};
    const int steps = 10;
    int prevLeft = -1, prevMid = -1, prevRight = -1;
    for (int k = 0; k <= steps; ++k) {
        const double t = double(k) / steps;
        const Vec spine = base + out * (length * t) + Vec{0, rise * std::sin(Pi * 0.5 * t) - 1.6 * rise * t * t, 0};
        if (k == steps) {
            // The frond ends in a point: one triangle on each side of the rib.
            const int tip = part.Add(spine);
            part.Triangle(prevLeft, tip, prevMid);
            part.Triangle(prevMid, tip, prevRight);
            break;
        }
        const double w = width * std::sin(Pi * std::min(1.0, t * 1.1)) + 0.5;
        // The leaflets hang down on both sides of the rib.
        const int left = part.Add(spine + side * w + Vec{0, -0.35 * w, 0});
        const int mid = part.Add(spine);
        const int right = part.Add(spine - side * w + Vec{0, -0.35 * w, 0});
        if (k > 0) {
            part.Quad(prevLeft, left, mid, prevMid);
            part.Quad(prevMid, mid, right, prevRight);
        }
        prevLeft = left;
        prevMid = mid;
        prevRight = right;
    }
    return part;
}

std::vector<Vec> Spine(Vec from, Vec to, int n, Vec bow = {})
{
    std::vector<Vec> spine;
    for (int k = 0; k <= n; ++k) {
        const double t = double(k) / n;
        spine.push_back(from + (to - from) * t + bow * std::sin(Pi * t));
    }
    return spine;
}

std::vector<double> Taper(double r0, double r1, int n)
{
    std::vector<double> r;
    for (int k = 0; k <= n; ++k)
        r.push_back(r0 + (r1 - r0) * k / n);
    return r;
}

Group Bark() { return {"Trunk", "Bark", {}}; }
// Each kind's leaves or needles have a material of their own (Trees.mtl).
Group Foliage(const char* material) { return {"Crown", material, {}}; }

// A branch from the trunk toward a crown lump.
void Branch(Group& bark, Vec from, Vec to, double r0, double r1)
{
    bark.parts.push_back(Tube(Spine(from, to, 3), Taper(r0, r1, 3), 7, false));
}

std::vector<Group> Beech()
{
    Group bark = Bark(), leaves = Foliage("BeechLeaves");
    bark.parts.push_back(Tube(Spine({0, 0, 0}, {0, 105, 0}, 6, {2, 0, 1}), Taper(8, 4, 6), 12, true));
    Branch(bark, {0, 70, 0}, {-30, 110, 10}, 3.5, 1.5);
    Branch(bark, {0, 80, 0}, {28, 118, -12}, 3.5, 1.5);
    leaves.parts.push_back(Blob({0, 138, 0}, {72, 62, 70}, 1, 0.10, 24, 14));
    leaves.parts.push_back(Blob({-38, 118, 18}, {40, 34, 38}, 2, 0.12));
    leaves.parts.push_back(Blob({36, 124, -20}, {38, 34, 40}, 3, 0.12));
    return {bark, leaves};
}

std::vector<Group> Elm()
{
    // A vase: the trunk forks low into three limbs that carry a wide,
    // flat-topped crown.
    Group bark = Bark(), leaves = Foliage("ElmLeaves");
    bark.parts.push_back(Tube(Spine({0, 0, 0}, {0, 60, 0}, 4), Taper(9, 6, 4), 12, true));
    for (int i = 0; i < 3; ++i) {
        const double a = 2 * Pi * i / 3 + 0.4;
        const Vec tip{55 * std::cos(a), 140, 55 * std::sin(a)};
        bark.parts.push_back(Tube(Spine({0, 55, 0}, tip, 5, {0, 0, 0}), Taper(5.5, 2, 5), 8, false));
        leaves.parts.push_back(Blob(tip + Vec{0, 12, 0}, {42, 30, 42}, 4 + i, 0.14));
    }
    leaves.parts.push_back(Blob({0, 165, 0}, {85, 35, 80}, 9, 0.10, 24, 10));
    return {bark, leaves};
}

std::vector<Group> Conifer(int tiers, double baseRadius, double topRadius, double trunkTop, double droop,
                           const char* material)
{
    Group bark = Bark(), leaves = Foliage(material);
    bark.parts.push_back(Tube(Spine({0, 0, 0}, {0, trunkTop + 20, 0}, 4), Taper(6, 3, 4), 10, true));
    const double start = trunkTop, span = 200 - start;
    for (int k = 0; k < tiers; ++k) {
        const double t = double(k) / tiers;
        const double y0 = start + span * t * 0.92;
        const double y1 = k + 1 == tiers ? 200 : start + span * (t + 2.2 / tiers) * 0.92;
        const double r = baseRadius + (topRadius - baseRadius) * t;
        leaves.parts.push_back(Cone(y0, std::min(y1, 200.0), r, droop * (1 - 0.5 * t), 14, 0.5 * k));
    }
    return {bark, leaves};
}

std::vector<Group> Juniper()
{
    // A narrow column from near the ground, in three overlapping pieces.
    Group bark = Bark(), leaves = Foliage("JuniperNeedles");
    bark.parts.push_back(Tube(Spine({0, 0, 0}, {0, 30, 0}, 2), Taper(5, 4, 2), 10, true));
    leaves.parts.push_back(Blob({0, 70, 0}, {28, 55, 28}, 11, 0.12));
    leaves.parts.push_back(Blob({2, 125, -1}, {25, 50, 25}, 12, 0.12));
    leaves.parts.push_back(Blob({-1, 168, 1}, {17, 32, 17}, 13, 0.10));
    return {bark, leaves};
}

std::vector<Group> Oak()
{
    // A short thick trunk and a broad crown of many lumps, wider than tall.
    Group bark = Bark(), leaves = Foliage("OakLeaves");
    bark.parts.push_back(Tube(Spine({0, 0, 0}, {0, 75, 0}, 5, {3, 0, -2}), Taper(14, 9, 5), 14, true));
    const Vec lumps[] = {{0, 150, 0}, {-60, 120, 20}, {58, 125, -15}, {10, 118, 60}, {-15, 122, -58}, {-40, 160, -30},
                         {42, 158, 34}};
    const double size[] = {55, 42, 44, 40, 40, 36, 36};
    for (int i = 0; i < 7; ++i) {
        if (i > 0)
            Branch(bark, {0, 65, 0}, lumps[i] * 0.8 + Vec{0, 10, 0}, 5, 2);
        leaves.parts.push_back(Blob(lumps[i], {size[i] * 1.1, size[i] * 0.85, size[i]}, 20 + i, 0.15));
    }
    return {bark, leaves};
}

std::vector<Group> Palm()
{
    // A slender, gently bowed trunk in rings, a tuft of drooping fronds and
    // a few coconuts under them.
    Group bark = Bark(), leaves = Foliage("PalmFronds");
    Group nuts{"Coconuts", "Bark", {}};
    const Vec top{14, 175, 4};
    std::vector<Vec> spine;
    std::vector<double> radii;
    for (int k = 0; k <= 14; ++k) {
        const double t = k / 14.0;
        spine.push_back(Vec{14 * t * t, 175 * t, 4 * t * t});
        radii.push_back((7 - 3 * t) * (k % 2 ? 0.92 : 1.0));
    }
    bark.parts.push_back(Tube(spine, radii, 10, true));
    for (int i = 0; i < 9; ++i) {
        const double heading = 2 * Pi * i / 9 + 0.2;
        leaves.parts.push_back(Frond(top + Vec{0, 3, 0}, heading, 70 + 8 * (i % 3), 22 - 3 * (i % 2), 9));
    }
    leaves.parts.push_back(Blob(top + Vec{0, 4, 0}, {6, 10, 6}, 30, 0.0, 10, 6));
    for (int i = 0; i < 4; ++i) {
        const double a = 2 * Pi * i / 4 + 0.6;
        nuts.parts.push_back(Blob(top + Vec{6 * std::cos(a), -5, 6 * std::sin(a)}, {4, 4.5, 4}, 31 + i, 0.0, 10, 6));
    }
    return {bark, leaves, nuts};
}

// A fir: a broad cone of few, level tiers. A spruce: a narrow spire of many
// tiers whose branches hang down at their tips, darker.
std::vector<Group> Fir() { return Conifer(6, 68, 16, 24, 2, "FirNeedles"); }
std::vector<Group> Spruce() { return Conifer(10, 36, 8, 34, 22, "SpruceNeedles"); }

void Number(std::string& out, double v)
{
    char digits[32];
    // Three decimals are plenty for a model 200 units tall; "C" formatting.
    const double rounded = std::round(v * 1000) / 1000;
    auto end = std::to_chars(digits, digits + sizeof digits, rounded == 0 ? 0.0 : rounded, std::chars_format::fixed, 3).ptr;
    std::string text(digits, end);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    out += text;
}

// How far behind the front sheet of a two-sided part its back sheet lies,
// in the units of the written model.
constexpr double BackSheetOffset = 0.2;

// Scales the tree uniformly to 200 units tall (normals stay true) and writes it.
bool WriteModel(const QString& path, const char* name, std::vector<Group> groups)
{
    double top = 0;
    for (const Group& g : groups)
        for (const Part& p : g.parts)
            for (const Vec& v : p.points)
                top = std::max(top, v.y);
    const double scale = 200.0 / top;

    std::string out = std::string("# ") + name + " tree for Quandorexis shows: 200 units tall, foot at the origin\n";
    out += "mtllib Trees.mtl\n";
    out += std::string("o ") + name + "\n";
    int vertexBase = 1, normalBase = 1;
    for (Group& g : groups) {
        out += "g " + g.name + "\nusemtl " + g.material + "\n";
        for (Part& part : g.parts) {
            std::vector<Vec> normals(part.points.size());
            for (const auto& t : part.triangles) {
                const Vec n = Cross(part.points[t[1]] - part.points[t[0]], part.points[t[2]] - part.points[t[0]]);
                for (int c : t)
                    normals[c] = normals[c] + n;
            }
            // A two-sided part gets a back sheet wound the other way with
            // the normals turned round. It lies a small fraction of a unit
            // behind the front sheet, along the back's normals: two sheets
            // in the same place would be drawn at the same depth and flicker.
            const int sides = part.twoSided ? 2 : 1;
            for (int s = 0; s < sides; ++s)
                for (size_t c = 0; c < part.points.size(); ++c) {
                    const Vec v = part.points[c] * scale + (s ? Unit(normals[c]) * -BackSheetOffset : Vec{});
                    out += "v ";
                    Number(out, v.x);
                    out += ' ';
                    Number(out, std::max(0.0, v.y));
                    out += ' ';
                    Number(out, v.z);
                    out += '\n';
                }
            for (int s = 0; s < sides; ++s)
                for (const Vec& n0 : normals) {
                    const Vec n = Unit(s ? n0 * -1.0 : n0);
                    out += "vn ";
                    Number(out, n.x);
                    out += ' ';
                    Number(out, n.y);
                    out += ' ';
                    Number(out, n.z);
                    out += '\n';
                }
            const int count = int(part.points.size());
            for (int s = 0; s < sides; ++s)
                for (const auto& t : part.triangles) {
                    const int order[3] = {t[0], s ? t[2] : t[1], s ? t[1] : t[2]};
                    out += 'f';
                    for (int c : order)
                        out += ' ' + std::to_string(vertexBase + s * count + c) + "//" +
                               std::to_string(normalBase + s * count + c);
                    out += '\n';
                }
            vertexBase += sides * count;
            normalBase += sides * count;
        }
    }
    return SaveBytes(path, out);
}

} // namespace

int main(int argc, char** argv)
{
    const QString folder = OutputFolder(argc, argv, "qx_make_tree_models", "Models");
    if (folder.isEmpty())
        return 2;
    struct Tree
    {
        const char* name;
        std::vector<Group> (*make)();
    };
    const Tree trees[] = {{"Beech", Beech}, {"Elm", Elm},   {"Fir", Fir},       {"Juniper", Juniper},
                          {"Oak", Oak},     {"Palm", Palm}, {"Spruce", Spruce}};
    // One bark for all, and each kind's own foliage: the fresh green of
    // beech, the duller elm, the deep green of oak, the blue-grey juniper,
    // the yellow-green palm, the fir's mid green and the spruce's dark one.
    struct Material
    {
        const char* name;
        const char* diffuse;
        const char* specular;
        int shininess;
    };
    const Material materials[] = {
        {"Bark", "0.36 0.25 0.16", "0.05 0.05 0.05", 8},
        {"BeechLeaves", "0.30 0.52 0.17", "0.08 0.1 0.06", 12},
        {"ElmLeaves", "0.27 0.43 0.15", "0.06 0.08 0.05", 10},
        {"FirNeedles", "0.17 0.40 0.21", "0.08 0.1 0.08", 16},
        {"JuniperNeedles", "0.25 0.38 0.30", "0.06 0.08 0.07", 10},
        {"OakLeaves", "0.19 0.38 0.11", "0.08 0.1 0.06", 14},
        {"PalmFronds", "0.40 0.56 0.18", "0.1 0.12 0.06", 20},
        {"SpruceNeedles", "0.08 0.24 0.13", "0.05 0.07 0.05", 16},
    };
    std::string mtl = "# Materials of the Quandorexis tree models\n";
    for (const Material& m : materials)
        mtl += std::string("\nnewmtl ") + m.name + "\nKa 0 0 0\nKd " + m.diffuse + "\nKs " + m.specular + "\nNs " +
               std::to_string(m.shininess) + "\n";
    bool ok = SaveBytes(folder + "/Trees.mtl", mtl);
    for (const Tree& t : trees)
        ok = WriteModel(folder + "/" + t.name + ".obj", t.name, t.make()) && ok;
    if (!ok) {
        std::fprintf(stderr, "qx_make_tree_models: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
