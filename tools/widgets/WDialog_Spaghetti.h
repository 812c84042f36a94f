#pragma once
// The Spaghetti tool: dialog 139 with its preview, its parameters, the
// Shape, Texture, Particle and Animation lists and the buttons GENERATE,
// "Open..." and "Save as...". The tool is one program-wide object: its
// parameters and picture path keep their values from one opening to the
// next; closing discards the picture and the curves.

#include "common/MVector.h"
#include "tools/WSpaghettiCurve.h"
#include "tools/WSpaghettiParameters.h"
#include "tools/widgets/WDialog_Tool.h"

#include <cstdint>

class WDialog_Spaghetti final : public WDialog_Tool
{
public:
    // Control ids of dialog 139.
    enum : int {
        IdSaveAs = 1052,
        IdOpen = 1053,
        IdGenerate = 1054,
        IdStrings = 1055,
        IdCurvesPerString = 1056,
        IdCurveLengthMin = 1057,
        IdCurveLengthMax = 1058,
        IdDepth = 1059,
        IdRadius = 1060,
        IdBezierMin = 1061,
        IdBezierMax = 1062,
        IdShapeJumps = 1063,
        IdShape = 1064,
        IdTexture = 1065,
        IdMarginMin = 1066,
        IdMarginMax = 1067,
        IdParticle = 1068,
        IdAnimation = 1069,
        IdVectorGroup = 1070,
        IdShowGroup = 1071,
        IdCollisionDetection = 1072,
    };

    WDialog_Spaghetti();
    ~WDialog_Spaghetti() override;

    // Parameter record to controls, and controls to the record with the
    // limits (at the start of each run).
    void ParametersToDialog() override;
    void DialogToParameters();

    // Discards the picture and the curves.
    void Reset() override;
    // The preview: picture, outline, the curves as straight lines, caption,
    // progress line.
    void Paint(MCanvasWindow* window, float progress) override;

    // The width of the preview's lines: the radius in canvas pixels, kept
    // between 1 and 10.
    static float PreviewLineWidth(float radius, float unitsPerPixel, float scale);
    // The preview's caption: the picture's file name and, with curves, their
    // count on a second line.
    static MString Caption(const MString& picturePath, int32_t curveCount);

    WSpaghettiParameters parameters;
    int32_t curveCount = 0;
    // Its element count is the capacity; the first curveCount are valid.
    MVector<WSpaghettiCurve> curves;

protected:
    void SetUpDialog(WToolDialog* window) override;
    std::unique_ptr<WToolJob> MakeJob() override;
    void ShowSnapshot(std::unique_ptr<WToolSnapshot> snapshot) override;
    void RunFinished(std::unique_ptr<WToolJob> job) override;
    int32_t ResultCount() const override;
    MString NoResultsText() const override;
    bool WriteShowFile(const MString& showPath, const MString& epsPath) override;
    bool WriteEpsFile(const MString& epsPath) override;
    MString SavedText(const MString& showPath, const MString& epsPath) const override;
    bool ReadEpsFile(const MString& path) override;
    MString NotThisToolText() const override;
};

// The program's one Spaghetti tool, made on first use.
WDialog_Spaghetti& SpaghettiTool();
