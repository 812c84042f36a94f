#pragma once
// The template show files written beside a saved sketch.

#include "common/MString.h"

// The tree models a ride show can be lined with; TreeType 1 to 7 picks one
// (0 is "Abstract": no model).
constexpr int TreeNameCount = 7;
extern const MString TreeNames[TreeNameCount];

// Writes every show chosen in the settings' Template flags beside the sketch
// saved at sketchPath. The show writer and the track-structure record it is
// given come with the template shows; until then this writes nothing.
void WriteTemplateShows(const MString& sketchPath);
