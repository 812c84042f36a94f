#pragma once
// The template show files written beside a saved sketch.

#include "common/MString.h"

// Writes every show chosen in the settings' Template flags beside the sketch
// saved at sketchPath. The show writer and the track-structure record it is
// given come with the template shows; until then this writes nothing.
void WriteTemplateShows(const MString& sketchPath);
