// The settings file as start-up reads it (WSettings::Load, UTF-16LE with
// preload, window rectangles clamped to the screen). Beyond the sanitizers:
// what was loaded, saved by the program and loaded again is the same record.

#include "tests/fuzz/support/FuzzSupport.h"

#include "common/MString.h"
#include "sketch/WSettings.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

void AddNumbers(std::u16string& s, std::initializer_list<int> values)
{
    // The space after each number keeps different lists apart: 1, 23 gives "1 23 " and 12, 3 gives
    // "12 3 ", which would otherwise both read 123.
    for (int v : values)
        s += MString::FromUtf8(std::to_string(v) + " ").View();
}

// Every field the file holds, as one text.
std::u16string Fields(const WSettings& s)
{
    std::u16string t;
    const MScreenRect& r = s.WindowRect;
    AddNumbers(t, {r.left, r.top, r.right, r.bottom});
    // The tool windows keep their own size: only their corner is theirs.
    for (const MScreenRect* w : {&s.WindowRect_Info, &s.WindowRect_Element, &s.WindowRect_Mode})
        AddNumbers(t, {w->left, w->top});
    for (bool b : {s.ShowWindow_Point, s.ShowWindow_Element, s.ShowWindow_Mode, s.SaveSolid, s.SaveRoll, s.UseGrid,
                   s.ShowHelpTexts})
        t += b ? u'Y' : u'N';
    for (bool b : s.Template)
        t += b ? u'Y' : u'N';
    for (int32_t n : {s.MaxLinesPerCurve, s.PenSize, s.PointSize, s.GridSize, s.DisplaySize, s.Smooth, s.TreeType})
        t += MString::FromUtf8(" " + std::to_string(n)).View();
    // Red, green and blue are what is compared of a colour.
    for (const MColour* c : {&s.ColourBackground, &s.ColourGrid, &s.ColourInfo, &s.ColourSketch, &s.ColourBezier,
                             &s.ColourRoll, &s.ColourGhost})
        t += MString::FromUtf8(" " + std::to_string(c->r) + "," + std::to_string(c->g) + "," + std::to_string(c->b))
                 .View();
    for (const MString* text : {&s.FolderOpenSketch, &s.FolderSaveSketch, &s.FolderSelectPicture,
                                &s.FolderSelectExecutable, &s.FolderSaveShow, &s.ExternalTracer}) {
        // A bar goes before each text, so an empty folder still leaves its mark and text cannot
        // slip unnoticed from one field into the next.
        t += u'|';
        t += text->View();
    }
    return t;
}

std::string SettingsFile()
{
    // The platform has to be in place before the settings path is asked for.
    qxfuzz::InstallPlatform();
    return WSettings::FilePath().ToUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The path is worked out on the first input and kept for the whole run.
    static const std::string path = SettingsFile();
    qxfuzz::InstallPlatform();
    if (path.empty() || !qxfuzz::WriteBytes(path, data, size))
        return 0;
    std::u16string first;
    {
        WSettings settings;
        settings.Load();
        // Input that does not load as settings is a normal outcome and ends here; the round trip
        // is only demanded of what was accepted.
        if (!settings.Loaded)
            return 0;
        // Taken before Save, so the comparison rests on what came from the input. The text
        // outlives the block, while the second load starts from a fresh object.
        first = Fields(settings);
        settings.Save();
    }
    WSettings again;
    again.Load();
    // Here a failed load is an error, unlike above: the file now read is the one Save has just
    // written over the input.
    qxfuzz::Require(again.Loaded, "the program's own settings file did not open");
    if (Fields(again) != first)
        qxfuzz::Fail("settings saved and loaded again differ", MString(first.c_str()).ToUtf8() + "\n  became " +
                                                                   MString(Fields(again).c_str()).ToUtf8());
    return 0;
}

void FuzzSeeds(std::vector<qxfuzz::Seed>& seeds)
{
    const std::string path = SettingsFile();
    auto save = [&](const std::string& name, WSettings& s) {
        // Removing the old file first means a save that writes nothing cannot pass off the
        // previous seed's bytes as its own.
        std::remove(path.c_str());
        // Set by hand, because these settings were never loaded from a file.
        s.Loaded = true;
        s.Save();
        seeds.push_back({name, qxfuzz::ReadBytes(path)});
    };
    {
        WSettings defaults;
        save("defaults.txt", defaults);
    }
    WSettings s;
    s.ShowWindow_Point = s.ShowWindow_Element = s.ShowWindow_Mode = true;
    s.SaveSolid = s.SaveRoll = s.UseGrid = true;
    for (bool& t : s.Template)
        t = true;
    // Reaches past the left edge (-20) and far to the right and down, which gives the clamping at
    // load something to do.
    s.WindowRect = {-20, 5, 3000, 2000};
    // Quotes inside a value, and below it letters of two and three UTF-8 bytes, test how texts are
    // written and read back.
    s.FolderOpenSketch = MString::FromUtf8("/home/user/My \"Sketches\"");
    s.FolderSaveSketch = MString::FromUtf8("/home/\xd0\xb8\xd0\xbc\xd1\x8f/\xe5\x9b\xbe");
    s.ExternalTracer = MString::FromUtf8("/usr/bin/potrace");
    s.Smooth = 1000;
    s.DisplaySize = 150;
    save("changed.txt", s);
    // Leaves no seed settings behind for whatever reads this path next.
    std::remove(path.c_str());
}
