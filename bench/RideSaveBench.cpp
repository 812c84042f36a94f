// "Save as..." of a long ride with every show ticked, as the Save sketch
// dialog leaves it: a closed track read from an element file, Smooth 200,
// supports and foundations, no trees. Times the save (clean-up, EPS, the
// nine shows and the structure files) at two sizes ten times apart and
// prints the growth exponent beside the medians.
//
//   bench_RideSaveBench [SMALL LARGE [RUNS [ring|circuit]]]
//       (elements; default 300 3000 3 ring)
//   bench_RideSaveBench --write ELEMENTS FOLDER SEED SMOOTH TREES [ring|circuit]
//       saves once into FOLDER with the generator seeded from SEED, for
//       comparing the files byte for byte with another build.
//
// The program folder (for Media/Templates) is the one beside the bench's
// own folder, or QX_PROGRAM_FOLDER.

#include "common/MString.h"
#include "common/Platform.h"
#include "files/SketchEps.h"
#include "files/SketchImport.h"
#include "sketch/WElement.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Diagnostics to stderr, a fixed clock (so the show export's seed is
// known) and the program folder of the build.
class BenchPlatform final : public MPlatform
{
public:
    uint32_t clock = 0;
    MString programFolder;

    void DebugOutput(const MString& text) override
    {
        std::string s = text.ToUtf8();
        std::fwrite(s.data(), 1, s.size(), stderr);
    }
    int ShowMessage(const MString& text, MessageStyle) override
    {
        DebugOutput(MString(u"[message] ") + text + "\n");
        return AnswerCancel;
    }
    bool IsKeyDown(ModifierKey) override { return false; }
    void GetCursorPos(int& x, int& y) override { x = y = 0; }
    bool SetCursorPos(int, int) override { return false; }
    uint32_t TimeMs() override { return clock; }
    int RunTimeRand() override { return 0; }
    MFileDialogAnswer FileDialog(const MFileDialogRequest& request) override
    {
        MFileDialogAnswer a;
        a.filterIndex = request.filterIndex;
        return a;
    }
    bool PickColour(uint32_t&) override { return false; }
    int RunProgram(const MString&, const std::vector<MString>&) override { return -1; }
    bool OpenUrl(const MString&) override { return false; }
    MScreenRect VirtualScreen() override { return {0, 0, 1920, 1080}; }
    MScreenRect WorkArea() override { return {0, 0, 1920, 1040}; }
    uint32_t ButtonFaceColour() override { return 0xF0F0F0; }
    MString ProgramFolder() override { return programFolder; }
    MString AppDataFolder() override { return MString(); }
    MString DocumentsFolder() override { return MString(); }
    MScreenRect PrimaryScreen() override { return {0, 0, 1920, 1080}; }
};

// The small circuit of the sample sketches, element by element: repeated,
// each lap lies close beside the one before (the hundred attempts of the
// support search fail often, and the grid cells fill up).
const char* const Circuit[] = {
    "Element \"Straight line\" 30",    "Element \"Lift hill\" 200 100",   "Element \"Dive\" 200 100",
    "Element \"Circular loop\" 30 10 0", "Element \"Straight line\" 30",    "Element \"Turn\" 180 40 0 20",
    "Element \"Hill\" 200 40",          "Element \"Straight line\" 60",    "Element \"Hill\" 200 25",
    "Element \"Turn\" 180 45 0 20",
};

// A closed track of n elements. The ring: straights, hills, a lift hill and
// a dive, a loop now and then, and turns that add up to one full circle.
// The circuit: laps of the small circuit above.
void WriteRide(const std::string& path, int n, bool circuit = false)
{
    std::ofstream out(path, std::ios::binary);
    out << "Quandorexis \"A long ride\"\r\nMove 0 0 0 90\r\n";
    if (circuit) {
        for (int i = 0; i < n; ++i)
            out << Circuit[i % std::size(Circuit)] << "\r\n";
        out << "Close\r\n";
        return;
    }
    const int turns = std::max(1, n / 4);
    const double angle = 360.0 / turns;
    char line[128];
    for (int i = 0; i < n; ++i) {
        switch (i % 8) {
        case 0: out << "Element \"Straight line\" 30\r\n"; break;
        case 1: out << "Element \"Hill\" 200 40\r\n"; break;
        case 3: out << "Element \"Lift hill\" 100 50\r\n"; break;
        case 5: out << "Element \"Dive\" 100 50\r\n"; break;
        case 7:
            out << (i % 40 == 7 ? "Element \"Circular loop\" 30 10 0\r\n" : "Element \"Straight line\" 40\r\n");
            break;
        default:
            std::snprintf(line, sizeof line, "Element \"Turn\" %.6f 60 0 20\r\n", angle);
            out << line;
        }
    }
    out << "Close\r\n";
}

struct Ride
{
    WSettings settings;
    WElement element;
    WUndoHistory history;
    WSketch sketch;
    Ride() { sketch.StartUndoHistory(&history); }
};

bool Load(Ride& ride, const std::string& elements, int smooth, int trees)
{
    if (!LoadSketchFile(ride.sketch, MString::FromUtf8(elements)))
        return false;
    for (bool& t : ride.settings.Template)
        t = true;
    ride.settings.Smooth = smooth;
    ride.settings.TreeType = trees;
    return true;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

MString DefaultProgramFolder()
{
    if (const char* f = std::getenv("QX_PROGRAM_FOLDER"))
        return MString::FromUtf8(f);
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return MString();
    exe[n] = 0;
    return MString::FromUtf8(std::filesystem::path(exe).parent_path().parent_path().string());
}

} // namespace

int main(int argc, char** argv)
{
    BenchPlatform platform;
    platform.programFolder = DefaultProgramFolder();
    SetPlatform(&platform);

    if ((argc == 7 || argc == 8) && std::string(argv[1]) == "--write") {
        const std::filesystem::path folder = argv[3];
        std::filesystem::create_directories(folder);
        const std::string elements = (folder / "Ride.qs").string();
        WriteRide(elements, std::atoi(argv[2]), argc == 8 && std::string(argv[7]) == "circuit");
        platform.clock = uint32_t(std::strtoul(argv[4], nullptr, 10));
        Ride ride;
        if (!Load(ride, elements, std::atoi(argv[5]), std::atoi(argv[6])))
            return 1;
        const bool saved = SaveSketchEps(ride.sketch, MString::FromUtf8((folder / "Ride.eps").string()));
        SetPlatform(nullptr);
        return saved ? 0 : 1;
    }

    const int small = argc > 2 ? std::max(1, std::atoi(argv[1])) : 300;
    const int large = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const bool circuit = argc > 4 && std::string(argv[4]) == "circuit";
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "qx-ride-save-bench";
    std::filesystem::create_directories(folder);

    double medians[2] = {};
    int points[2] = {};
    const int sizes[2] = {small, large};
    for (int s = 0; s < 2; ++s) {
        const std::string elements = (folder / ("Ride" + std::to_string(sizes[s]) + ".qs")).string();
        WriteRide(elements, sizes[s], circuit);
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            Ride ride;
            if (!Load(ride, elements, 200, 0)) {
                std::fprintf(stderr, "cannot load %s\n", elements.c_str());
                return 1;
            }
            points[s] = ride.sketch.PointCount;
            platform.clock = uint32_t(1000 + r);
            const auto t = std::chrono::steady_clock::now();
            if (!SaveSketchEps(ride.sketch, MString::FromUtf8((folder / "Ride.eps").string())))
                return 1;
            times.push_back(Seconds(t));
        }
        medians[s] = Median(times);
        std::printf("%6d elements (%7d points, %s): Save as... with all nine shows %8.3f s (median of %d)\n",
                    sizes[s], points[s], circuit ? "circuit" : "ring", medians[s], runs);
        std::fflush(stdout);
    }
    std::printf("growth exponent %.2f (time ~ size^k)\n",
                std::log(medians[1] / medians[0]) / std::log(double(large) / double(small)));
    std::filesystem::remove_all(folder);
    SetPlatform(nullptr);
    return 0;
}
