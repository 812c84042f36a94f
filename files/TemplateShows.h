#pragma once
// The template show files written beside a saved sketch: for every show
// chosen in the settings' Template flags, the template from the program's
// Media/Templates folder with its placeholders replaced by the sketch's and
// the track structure's paths and values, and for the ride shows an optional
// layer of tree models. UTF-16LE with its byte-order mark, CR LF.

#include "common/MString.h"
#include "files/TrackStructure.h"

#include <cstdint>

class WSketch;

// The index of a show in the settings' Template flags.
enum ShowType : int32_t {
    SpinningLogo = 0,
    HandwrittenText = 1,
    Rollercoaster1stPerson = 2,
    Rollercoaster3rdPerson = 3,
    Road1stPerson = 4,
    Road3rdPerson = 5,
    Bob1stPerson = 6,
    Bob3rdPerson = 7,
    Tunnel = 8,
};

// The tree models the Save sketch dialog lists after "Abstract"; TreeType 1
// to 7 names one of them (anything above 7 counts as the last).
inline constexpr int TreeNameCount = 7;
extern const MString TreeNames[TreeNameCount];

// The roller-coaster, road and bob shows: they get the track structure.
bool IsRideShow(ShowType type);
// The template of the show in the program's Media/Templates folder; the
// folder itself for a type outside the table.
MString TemplateShowPath(ShowType type);
// The show written beside the sketch: sketchPath with its extension replaced
// by the show's suffix ("Loop.eps" gives "Loop_Tunnel.gq").
MString OutputShowPath(ShowType type, const MString& sketchPath);
// The tree model chosen by treeType (at least 1).
MString TreeModelPath(int32_t treeType);

// Replaces every occurrence of placeholder in text by value, leftmost first,
// until none is left; nothing when the value is the placeholder or holds it.
void ReplacePlaceholder(MString& text, const MString& placeholder, const MString& value);

// Reseeds the program's generator, then writes every chosen show for the
// sketch saved at sketchPath (ending in ".eps"); record carries the track
// structure of each show in turn. Failures are shown to the user.
void WriteTemplateShows(const WSketch& sketch, WTrackStructure& record, const MString& sketchPath);
