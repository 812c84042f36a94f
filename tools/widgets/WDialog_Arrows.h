#pragma once
// The Arrows tool: dialog 140 with its preview, its parameters, three colour
// swatches, the Shape and Animation lists and the buttons GENERATE,
// "Open..." and "Save as...". The tool is one program-wide object: its
// parameters and picture path keep their values from one opening to the
// next; closing discards the picture and the arrows.

#include "common/MRect.h"
#include "common/MVector.h"
#include "tools/WArrow.h"
#include "tools/WArrowsParameters.h"
#include "tools/widgets/WDialog_Tool.h"

#include <cstdint>

class WDialog_Arrows final : public WDialog_Tool
{
public:
    // Control ids of dialog 140.
    enum : int {
        IdVectorGroup = 1073,
        IdShowGroup = 1074,
        IdGenerate = 1075,
        IdOpen = 1076,
        IdSaveAs = 1077,
        IdStrings = 1078,
        IdRadius = 1079,
        IdMinLength = 1080,
        IdMaxLength = 1081,
        IdMaxRoll = 1083,
        IdMaxPitch = 1084,
        IdColour1 = 1087,
        IdColour2 = 1088,
        IdColour3 = 1089,
        IdMaxPitchLabel = 1090,
        IdShape = 1091,
        IdAnimation = 1092,
    };

    WDialog_Arrows();
    ~WDialog_Arrows() override;

    // Parameter record to controls, and controls to the record with the
    // limits (at the start of each run).
    void ParametersToDialog() override;
    void DialogToParameters();

    // Discards the picture and the arrows.
    void Reset() override;
    // The preview (picture, outline, arrows, caption, progress line) and the
    // colour swatches.
    void Paint(MCanvasWindow* window, float progress) override;

    WArrowsParameters parameters;
    MRect swatches[3];
    int32_t arrowCount = 0;
    // Its element count is the capacity; the first arrowCount are valid.
    MVector<WArrow> arrows;

protected:
    void SetUpDialog(WToolDialog* window) override;
    std::unique_ptr<WToolJob> MakeJob() override;
    void ShowSnapshot(std::unique_ptr<WToolSnapshot> snapshot) override;
    void RunFinished(std::unique_ptr<WToolJob> job) override;
    void LeftButtonDown(int x, int y) override;
    int32_t ResultCount() const override;
    MString NoResultsText() const override;
    bool WriteShowFile(const MString& showPath, const MString& epsPath) override;
    bool WriteEpsFile(const MString& epsPath) override;
    MString SavedText(const MString& showPath, const MString& epsPath) const override;
    bool ReadEpsFile(const MString& path) override;
    MString NotThisToolText() const override;
};

// The program's one Arrows tool, made on first use.
WDialog_Arrows& ArrowsTool();
