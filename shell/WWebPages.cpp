/*
 * Builds the address of the shipped user guide and passes addresses on to the desktop's browser
 * once their extension has been checked.
 */
#include "shell/WWebPages.h"

#include "common/MFolders.h"
#include "common/MediaKinds.h"
#include "common/Platform.h"
#include "common/QtText.h"

#include <QUrl>

MString UserGuidePage()
{
    const MString folder = GetProgramFolder();
    if (folder.IsEmpty())
        return MString();
    // Fully encoded, a folder name with a '?' or '#' stays part of the path.
    const QUrl url = QUrl::fromLocalFile(ToQString(folder + u"/Guide/UserGuide"));
    // A '#' in a folder name becomes %23 and does not start a fragment.
    return FromQString(url.toString(QUrl::FullyEncoded));
}

bool OpenWebPage(const MString& address)
{
    if (address.IsEmpty())
        return false;
    const MString ext = address.GetExtension();
    // Refused ahead of the list below, so no entry there can let these through.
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
