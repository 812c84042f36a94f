/*
 * Keeps the program's settings in one published object and moves them to and from a text file of
 * keyed lines. The constructor fills in the defaults, and Load then overwrites only the fields
 * whose keys it finds, so a missing file or key leaves the default standing. Save writes the same
 * keys back, and the Loaded flag that Load sets decides whether it may replace a file that already
 * exists. A new setting needs its place in SetDefaults, Load and Save alike.
 */
#include "sketch/WSettings.h"

#include "common/MFolders.h"
#include "common/MTextFile.h"
#include "common/MWindowHelpers.h"

#include <algorithm>
#include <filesystem>

WSettings* Settings = nullptr;

// A second object reports the error and returns before either default step, leaving Settings
// pointing at the first. The window defaults ask Platform() for the screen, so the platform has to
// be available by then.
WSettings::WSettings()
{
    if (Settings) {
        ShowMessage(u"There can only be 1 WSettings object", MessageStyle::Error);
        return;
    }
    Settings = this;
    SetDefaults();
    SetDefaultWindowRects();
}

// The comparison keeps a refused second object from unpublishing the first when it is destroyed.
WSettings::~WSettings()
{
    if (Settings == this)
        Settings = nullptr;
}

// Sets neither the window rectangles, which SetDefaultWindowRects handles, nor Loaded.
void WSettings::SetDefaults()
{
    ShowWindow_Point = true;
    ShowWindow_Element = true;
    ShowWindow_Mode = true;
    SaveSolid = false;
    SaveRoll = false;
    MaxLinesPerCurve = 100;
    SaveNormalizeSize = true;
    SaveCentre = true;
    FolderOpenSketch = GetProgramFolder() + "/Media/Sketches";
    FolderSaveSketch = GetDocumentsFolder(ProductName);
    FolderSelectPicture = GetProgramFolder() + "/Media/Pictures";
    FolderSelectExecutable = MString();
    FolderSaveShow = MString();
    ColourBackground = MColour(0xFF464646);
    ColourGrid = MColour(0xFF3C3C3C);
    ColourInfo = MColour(0xFF9C9C9C);
    ColourSketch = MColour(0xFFDCDCDC);
    ColourBezier = MColour(0xFF0099EE);
    ColourRoll = MColour(0xFFFF157D);
    ColourGhost = MColour(0xFF99FF66);
    PenSize = 2;
    PointSize = 8;
    GridSize = 10;
    UseGrid = false;
    DisplaySize = 100;
    ShowHelpTexts = true;
    ExternalTracer = MString();
    for (bool& t : Template)
        t = false;
    Smooth = 200;
    TreeType = 5;
}

// The main window takes 80% of the primary screen, centred; the tool windows
// sit along its right edge and its left edge. The mixed float and double
// steps decide single pixels and are kept as they are.
void WSettings::SetDefaultWindowRects()
{
    // With a 1920 by 1080 screen at 0, 0 the main window is 1536 by 864 with its corner at 192,
    // 108. The Point window then starts at 1420, 151 (from 1420.8 and 151.2, cut to whole pixels),
    // the Element window at 1420, 583 and the Mode window at 192, 453. The zeros for right and
    // bottom mean that only a position is chosen here.
    MScreenRect screen = Platform().PrimaryScreen();
    const int W = screen.right - screen.left;
    const int H = screen.bottom - screen.top;
    const int w = int(double(W) * 0.8);
    const int h = int(double(H) * 0.8);
    const int left = (W - w) / 2;
    const int top = (H - h) / 2;
    WindowRect = {left, top, left + w, top + h};

    const float infoTop = float(h) * 0.05f + float(top);
    WindowRect_Info = {int(float(w) * 0.8f + float(left)), int(infoTop), 0, 0};
    WindowRect_Element = {WindowRect_Info.left, int(double(h) * 0.5 + double(infoTop)), 0, 0};
    WindowRect_Mode = {left, int(double(h) * 0.4 + double(top)), 0, 0};
}

// An empty result means that there is no application data folder; Load and Save both test for it
// before touching any file.
MString WSettings::FilePath()
{
    MString folder = GetAppDataFolder(u"Tamberlind Software", ProductName);
    if (folder.IsEmpty())
        return MString();
    return folder + "/" + ProductName + ".txt";
}

namespace {

// Both key arrays are matched by index with the pointer arrays in Load and Save, so a change of
// order here must be made in those as well.
const char16_t* const RectKeys[4] = {u"WindowRect", u"WindowRect_Info", u"WindowRect_Element", u"WindowRect_Mode"};
const char16_t* const ColourKeys[7] = {u"ColourBackground", u"ColourGrid", u"ColourInfo", u"ColourSketch",
                                       u"ColourBezier", u"ColourRoll", u"ColourGhost"};

// The overloads taking an error code do not throw for a failed query; exists then returns false,
// and the file counts as absent. A folder of the same name does not count either.
bool IsExistingFile(const MString& path)
{
    std::error_code ec;
    std::filesystem::path p(path.ToUtf8());
    return std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec);
}

// Token 0 of a line is its key, so the values start at n = 1.
int32_t IntField(const MTextFile& file, int n)
{
    return TextToInt(file.GetRawToken(n));
}

// The rectangle fields stand in the order top, right, bottom, left.
void AddRect(MTextFile& file, const MScreenRect& r)
{
    file.AddInt(r.top);
    file.AddInt(r.right);
    file.AddInt(r.bottom);
    file.AddInt(r.left);
}

void AddColour(MTextFile& file, const MColour& c)
{
    file.AddInt(c.r);
    file.AddInt(c.g);
    file.AddInt(c.b);
}

MColour ReadColour(const MTextFile& file)
{
    MColour c;
    c.r = uint8_t(IntField(file, 1));
    c.g = uint8_t(IntField(file, 2));
    c.b = uint8_t(IntField(file, 3));
    // The file holds only red, green and blue, so a colour that is read back is made opaque.
    c.a = 255;
    return c;
}

} // namespace

// Lines may come in any order; a key that is not known is skipped, and when a key is repeated the
// later line wins.
void WSettings::Load()
{
    const MString path = FilePath();
    if (path.IsEmpty() || !IsExistingFile(path))
        return;
    MTextFile file(path, false, true, EncodingUtf16LE);
    if (!file.IsOk())
        return;

    MScreenRect* const rects[4] = {&WindowRect, &WindowRect_Info, &WindowRect_Element, &WindowRect_Mode};
    // Each pointer array and the key array after it are walked with one index, bounded by the size
    // of the pointer array. An entry must be added to both at the same position, or values land in
    // the wrong field.
    bool* const flags[] = {&ShowWindow_Point, &ShowWindow_Element, &ShowWindow_Mode, &SaveSolid, &SaveRoll,
                           &UseGrid, &ShowHelpTexts};
    const char16_t* const flagKeys[] = {u"ShowWindow_Point", u"ShowWindow_Element", u"ShowWindow_Mode",
                                        u"SaveSolid", u"SaveRoll", u"UseGrid", u"ShowHelpTexts"};
    int32_t* const numbers[] = {&MaxLinesPerCurve, &GridSize, &DisplaySize, &TreeType};
    const char16_t* const numberKeys[] = {u"MaxLinesPerCurve", u"GridSize", u"DisplaySize", u"TreeType"};
    MString* const texts[] = {&FolderOpenSketch, &FolderSaveSketch, &FolderSelectPicture, &FolderSelectExecutable,
                              &FolderSaveShow, &ExternalTracer};
    const char16_t* const textKeys[] = {u"FolderOpenSketch", u"FolderSaveSketch", u"FolderSelectPicture",
                                        u"FolderSelectExecutable", u"FolderSaveShow", u"ExternalTracer"};
    MColour* const colours[7] = {&ColourBackground, &ColourGrid, &ColourInfo, &ColourSketch,
                                 &ColourBezier, &ColourRoll, &ColourGhost};

    while (file.ReadLine()) {
        const MString key = file.GetToken(0);
        bool done = false;
        for (int i = 0; i < 4 && !done; ++i)
            if (key == RectKeys[i]) {
                // Same order as AddRect writes: a window from 192, 108 to 1728, 972 is stored as
                // 108, 1728, 972, 192.
                MScreenRect r;
                r.top = IntField(file, 1);
                r.right = IntField(file, 2);
                r.bottom = IntField(file, 3);
                r.left = IntField(file, 4);
                ClampRectToScreen(r);
                *rects[i] = r;
                done = true;
            }
        for (size_t i = 0; i < std::size(flags) && !done; ++i)
            if (key == flagKeys[i]) {
                *flags[i] = file.GetBool(1);
                done = true;
            }
        for (size_t i = 0; i < std::size(numbers) && !done; ++i)
            if (key == numberKeys[i]) {
                *numbers[i] = IntField(file, 1);
                done = true;
            }
        for (size_t i = 0; i < std::size(texts) && !done; ++i)
            if (key == textKeys[i]) {
                *texts[i] = file.GetToken(1);
                done = true;
            }
        for (int i = 0; i < 7 && !done; ++i)
            if (key == ColourKeys[i]) {
                *colours[i] = ReadColour(file);
                done = true;
            }
        if (done)
            continue;
        // These keys need more than a plain store. Sizes out of range are pulled to the nearest
        // limit, so a PenSize of 25 becomes 10 and one of 0 becomes 1.
        if (key == u"PenSize") {
            PenSize = std::clamp(IntField(file, 1), 1, 10);
        } else if (key == u"PointSize") {
            PointSize = std::clamp(IntField(file, 1), 1, 20);
        } else if (key == u"Template") {
            const int32_t index = IntField(file, 1);
            // The index comes from the file, so it is checked before it reaches the array; a line
            // with any other index is dropped.
            if (index >= 0 && index < TemplateCount)
                Template[index] = file.GetBool(2);
        } else if (key == u"Smooth") {
            Smooth = std::clamp(IntField(file, 1), 0, 1000);
        }
    }
    file.Close();
    // A file that held nothing but its mark opened all the same: it counts
    // as no file at all, and the next save writes it whole.
    Loaded = true;
}

void WSettings::Save()
{
    const MString path = FilePath();
    if (path.IsEmpty()) {
        // Without an application-data folder there is nowhere to keep the
        // settings; say so once rather than write them somewhere else.
        if (!noFolderReported_) {
            noFolderReported_ = true;
            Platform().ShowErrorNotModal(u"The settings cannot be saved:\n\nno application data folder could be found or made.");
        }
        return;
    }
    // A file that exists but was not opened by Load is left as it is, so that settings which could
    // not be read are not replaced by defaults. With no file there yet, the test passes and a new
    // one is written.
    if (IsExistingFile(path) && !Loaded)
        return;

    MTextFile file(path, true, false, EncodingUtf16LE);
    if (!file.IsOk()) {
        Platform().ShowErrorNotModal(MString(u"Could not open:\n\n\"") + path + "\"");
        return;
    }
    const MScreenRect* const rects[4] = {&WindowRect, &WindowRect_Info, &WindowRect_Element, &WindowRect_Mode};
    for (int i = 0; i < 4; ++i) {
        file.AddText(RectKeys[i]);
        AddRect(file, *rects[i]);
        file.EndLine();
    }
    file.WriteKeyBool(u"ShowWindow_Point", ShowWindow_Point);
    file.WriteKeyBool(u"ShowWindow_Element", ShowWindow_Element);
    file.WriteKeyBool(u"ShowWindow_Mode", ShowWindow_Mode);
    file.WriteKeyBool(u"SaveSolid", SaveSolid);
    file.WriteKeyBool(u"SaveRoll", SaveRoll);
    file.WriteKeyInt(u"MaxLinesPerCurve", MaxLinesPerCurve);
    file.WriteKeyText(u"FolderOpenSketch", FolderOpenSketch);
    file.WriteKeyText(u"FolderSaveSketch", FolderSaveSketch);
    file.WriteKeyText(u"FolderSelectPicture", FolderSelectPicture);
    file.WriteKeyText(u"FolderSelectExecutable", FolderSelectExecutable);
    file.WriteKeyText(u"FolderSaveShow", FolderSaveShow);
    const MColour* const colours[7] = {&ColourBackground, &ColourGrid, &ColourInfo, &ColourSketch,
                                       &ColourBezier, &ColourRoll, &ColourGhost};
    for (int i = 0; i < 7; ++i) {
        file.AddText(ColourKeys[i]);
        AddColour(file, *colours[i]);
        file.EndLine();
    }
    file.WriteKeyInt(u"PenSize", PenSize);
    file.WriteKeyInt(u"PointSize", PointSize);
    file.WriteKeyInt(u"GridSize", GridSize);
    file.WriteKeyBool(u"UseGrid", UseGrid);
    file.WriteKeyInt(u"DisplaySize", DisplaySize);
    file.WriteKeyBool(u"ShowHelpTexts", ShowHelpTexts);
    file.WriteKeyText(u"ExternalTracer", ExternalTracer);
    // Each line carries its own index, which lets Load put the flag back whatever order the lines
    // are in.
    for (int i = 0; i < TemplateCount; ++i) {
        file.AddText(u"Template");
        file.AddInt(i);
        file.AddBool(Template[i]);
        file.EndLine();
    }
    file.WriteKeyInt(u"Smooth", Smooth);
    file.WriteKeyInt(u"TreeType", TreeType);
    // The file takes the place of the old one only when all of it was
    // written; otherwise the old one stays and the user hears of it.
    if (!file.Close())
        Platform().ShowErrorNotModal(MString(u"Could not write:\n\n\"") + path + "\"");
}

bool IsPotrace(const MString& path)
{
    if (path.IsEmpty())
        return false;
    // Works on a copy, because the letters are lowered in place. Only A to Z are changed, which is
    // enough for the two names compared: "Potrace.EXE" matches, "potrace2" does not.
    std::u16string name(FileNameOfPath(path).View());
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    // Debian's tracer has no ".exe"; a copied Windows name still counts.
    return name == u"potrace" || name == u"potrace.exe";
}
