// The built-in tracer against the external one (Debian's potrace) on the same
// bitmaps: the areas they enclose, and the pixels where they differ.

#include "common/tracing/MTracer.h"

#include "common/pictures/MImage.h"
#include "tests/common/tracing/TracePictures.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tracetest;

// The bitmap both tracers see: 1 where the alpha is 128 or more.
std::vector<unsigned char> Bitmap(const MImage& picture)
{
    const int w = int(picture.Width()), h = int(picture.Height());
    // One byte per pixel, row after row without padding, so pixel (x, y) sits at y * w + x. The
    // later comparison indexes this array with the same k as the two filled masks, which relies on
    // that layout.
    std::vector<unsigned char> bits(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bits[size_t(y) * w + x] = picture.PixelAddress(x, y)[3] >= 128 ? 1 : 0;
    return bits;
}

// A binary portable bitmap (1 = black = traced), as potrace reads it.
void WritePbm(const std::string& path, const std::vector<unsigned char>& bits, int w, int h)
{
    std::string bytes = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    // Rows are padded to whole bytes: a width of 420 takes (420 + 7) / 8 = 53 bytes, with four
    // bits unused. The row starts as zeros, so those spare bits stay white.
    const int rowBytes = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        std::string row(size_t(rowBytes), '\0');
        // The leftmost pixel is the highest bit of its byte: x = 10 falls in byte 1 and sets 0x80
        // >> 2 = 0x20.
        for (int x = 0; x < w; ++x)
            if (bits[size_t(y) * w + x])
                row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
        bytes += row;
    }
    WriteBytes(path, bytes);
}

// Potrace's rings, flipped into picture coordinates (its y runs upwards).
bool PotraceRings(const std::string& potrace, const std::string& pbm, int h, std::vector<Ring>& rings)
{
    const std::string json = pbm + ".json";
    QProcess run;
    run.start(QString::fromStdString(potrace),
              {"-b", "geojson", "-o", QString::fromStdString(json), "--", QString::fromStdString(pbm)});
    // The wait also returns false when the program could not start or ran past 60 seconds. The
    // exit code means something only after a normal exit, so that is tested first.
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return false;
    QFile file(QString::fromStdString(json));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Malformed JSON gives an empty object and then an empty array here, so it ends in the false
    // returned for an empty ring list.
    const QJsonArray features = QJsonDocument::fromJson(file.readAll()).object()["features"].toArray();
    auto addRing = [&](const QJsonArray& coordinates) {
        Ring r;
        for (const QJsonValue& point : coordinates) {
            r.x.push_back(point.toArray()[0].toDouble());
            // The flip works on pixel edges, not pixel centres: y = 0 at the bottom becomes h, the
            // lower edge of the last row.
            r.y.push_back(h - point.toArray()[1].toDouble());
        }
        rings.push_back(r);
    };
    for (const QJsonValue& feature : features) {
        const QJsonObject geometry = feature.toObject()["geometry"].toObject();
        // A Polygon holds a list of rings, a MultiPolygon a list of such lists, hence one more
        // loop for it. Outer boundaries and holes go into the same flat list.
        const QJsonArray coordinates = geometry["coordinates"].toArray();
        if (geometry["type"].toString() == "Polygon")
            for (const QJsonValue& ring : coordinates)
                addRing(ring.toArray());
        else if (geometry["type"].toString() == "MultiPolygon")
            for (const QJsonValue& polygon : coordinates)
                for (const QJsonValue& ring : polygon.toArray())
                    addRing(ring.toArray());
    }
    return !rings.empty();
}

struct Picture
{
    const char* name;
    std::function<MImage()> make;
    int rings;  // expected of both; 0: not compared (letters)
};

TEST(MTracerPotraceTest, AreasAgreeWithPotrace)
{
    const QString found = QStandardPaths::findExecutable("potrace");
    if (found.isEmpty())
        GTEST_SKIP() << "potrace is not installed";
    const std::string potrace = found.toStdString();

    const Picture pictures[] = {
        {"disc", [] { return MaskPicture(400, 400, [](int x, int y) { return InDisc(x, y, 200, 190, 150); }); }, 1},
        {"ring",
         [] {
             // The hole's centre is about 22 away from the disc's, and 22 + 90 is well below 180.
             // The hole therefore never breaks through the rim, and exactly two rings are
             // expected.
             return MaskPicture(420, 400, [](int x, int y) {
                 return InDisc(x, y, 210, 200, 180) && !InDisc(x, y, 230, 190, 90);
             });
         },
         2},
        {"letters", [] { return Letters(); }, 0},
    };
    const std::string folder = MakeTestFolder("potrace");
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        MImage picture = p.make();
        ASSERT_TRUE(picture.IsValid());
        const int w = int(picture.Width()), h = int(picture.Height());
        const std::vector<unsigned char> bits = Bitmap(picture);
        const std::string pbm = folder + "/" + p.name + ".pbm";
        WritePbm(pbm, bits, w, h);

        MTracer tracer;
        tracer.quality = 2;
        ASSERT_TRUE(tracer.LoadImage(picture));
        tracer.Trace();
        const std::vector<Ring> ours = Rings(tracer);
        std::vector<Ring> theirs;
        ASSERT_TRUE(PotraceRings(potrace, pbm, h, theirs));
        if (p.rings > 0) {
            EXPECT_EQ(int(ours.size()), p.rings);
            EXPECT_EQ(int(theirs.size()), p.rings);
        }

        // Even-odd filling does not depend on the direction of a ring, so the two tracers may run
        // their holes differently and still be compared.
        const std::vector<unsigned char> a = EvenOddMask(ours, w, h), b = EvenOddMask(theirs, w, h);
        long areaOurs = 0, areaTheirs = 0, differ = 0, pixels = 0;
        for (size_t k = 0; k < a.size(); ++k) {
            areaOurs += a[k];
            areaTheirs += b[k];
            differ += a[k] != b[k];
            pixels += bits[k];
        }
        // The limits below are fractions of this area, so an almost empty result would make them
        // meaningless. For the disc, about 70700 pixels, 2% allows roughly 1400.
        ASSERT_GT(areaTheirs, 1000);
        EXPECT_NEAR(double(areaOurs), double(areaTheirs), areaTheirs * 0.02);
        EXPECT_NEAR(double(areaOurs), double(pixels), pixels * 0.02);
        // Not only the same amount: the same place.
        EXPECT_LT(double(differ), areaTheirs * 0.03);
    }
}

} // namespace
