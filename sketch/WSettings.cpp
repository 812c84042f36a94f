#include "sketch/WSettings.h"

#include "common/MFolders.h"

WSettings* Settings = nullptr;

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

WSettings::~WSettings()
{
    if (Settings == this)
        Settings = nullptr;
}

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

MString WSettings::FilePath()
{
    MString folder = GetAppDataFolder(u"Tamberlind Software", ProductName);
    if (folder.IsEmpty())
        return MString();
    return folder + "/" + ProductName + ".txt";
}

bool IsPotrace(const MString& path)
{
    if (path.IsEmpty())
        return false;
    std::u16string name(FileNameOfPath(path).View());
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    // Debian's tracer has no ".exe"; a copied Windows name still counts.
    return name == u"potrace" || name == u"potrace.exe";
}
