#include "files/TemplateShows.h"

const MString TreeNames[TreeNameCount] = {MString(u"Beech"), MString(u"Elm"),  MString(u"Fir"),   MString(u"Juniper"),
                                         MString(u"Oak"),   MString(u"Palm"), MString(u"Spruce")};

void WriteTemplateShows(const MString& sketchPath)
{
    (void)sketchPath;
}
