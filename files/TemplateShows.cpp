#include "files/TemplateShows.h"

void WriteTemplateShows(const MString& sketchPath)
{
    (void)sketchPath;
}
