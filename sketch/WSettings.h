#pragma once
// The one settings record: window layout, open tool windows, save options,
// the file dialogs' folders, colours, sizes, the external tracer and the show
// templates. Made and loaded at start-up, written whenever the window layout
// is stored, reached through the one global pointer Settings.

#include "common/MColour.h"
#include "common/MTextFile.h"
#include "common/MString.h"
#include "common/Platform.h"

#include <cstdint>

class WSettings
{
public:
    static constexpr int TemplateCount = 9; // one per show type

    // Publishes the record through Settings, unless one is already
    // published: then it says so and the first one stays in use.
    WSettings();
    ~WSettings();
    WSettings(const WSettings&) = delete;
    WSettings& operator=(const WSettings&) = delete;

    // Every default except the four window rectangles and Loaded (also the
    // Options dialog's "Reset all").
    void SetDefaults();

    // The settings file; empty when no application-data folder can be had.
    static MString FilePath();
    // Reads the settings file when there is one; Loaded tells whether it
    // could be opened.
    void Load();
    // Writes the settings file, unless it exists and Load could not open it
    // (so a file this run could not read is never overwritten).
    void Save();

    MScreenRect WindowRect;
    MScreenRect WindowRect_Info;    // only left and top are used
    MScreenRect WindowRect_Element; // only left and top are used
    MScreenRect WindowRect_Mode;    // only left and top are used
    bool ShowWindow_Point = false;
    bool ShowWindow_Element = false;
    bool ShowWindow_Mode = false;
    bool SaveSolid = false;
    bool SaveRoll = false;
    int32_t MaxLinesPerCurve = 0;
    bool SaveNormalizeSize = false; // per sketch; not in the file
    bool SaveCentre = false;        // per sketch; not in the file
    MString FolderOpenSketch;
    MString FolderSaveSketch;
    MString FolderSelectPicture;
    MString FolderSelectExecutable;
    MString FolderSaveShow;
    MColour ColourBackground{0xFF000000};
    MColour ColourGrid{0xFF000000};
    MColour ColourInfo{0xFF000000};
    MColour ColourSketch{0xFF000000};
    MColour ColourBezier{0xFF000000};
    MColour ColourRoll{0xFF000000};
    MColour ColourGhost{0xFF000000};
    int32_t PenSize = 0;   // 1 to 10
    int32_t PointSize = 0; // 1 to 20
    int32_t GridSize = 0;
    bool UseGrid = false;
    int32_t DisplaySize = 0; // percent
    bool ShowHelpTexts = false;
    MString ExternalTracer; // empty: the built-in tracer
    bool Template[TemplateCount] = {};
    int32_t Smooth = 0; // 0 to 1000
    int32_t TreeType = 0;
    bool Loaded = false;

private:
    void SetDefaultWindowRects();
    bool noFolderReported_ = false;
};

// The published settings record; null while none exists.
extern WSettings* Settings;

// True when path names the external tracer this program knows how to drive.
bool IsPotrace(const MString& path);
