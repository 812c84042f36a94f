#include "shell/WWebPages.h"

#include "common/MediaKinds.h"
#include "common/Platform.h"

bool OpenWebPage(const MString& address)
{
    if (address.IsEmpty())
        return false;
    const MString ext = address.GetExtension();
    if (ext == u"EPS" || ext == u"PNG" || ext == u"GQF")
        return false;
    bool allowed = ext.IsEmpty();
    for (const MString& script : MediaKindExtensions[MediaServerScript])
        if (ext == script)
            allowed = true;
    if (!allowed)
        return false;
    Platform().OpenUrl(address);
    return true;
}
