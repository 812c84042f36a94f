#pragma once
// The product's web pages, all in one place, and opening one of them.

#include "common/MString.h"

// Pages without a file extension, so that the extension check lets them open.
// The community and tracer pages are placeholders until the product has a
// site of its own.
inline constexpr const char16_t* CommunityPage = u"https://quandorexis.example/community";
inline constexpr const char16_t* ExternalTracerHelpPage = u"https://quandorexis.example/external-tracer";

// The user guide shipped with the program: a file URL of Guide/UserGuide in
// the program folder, named without an extension (the desktop recognises the
// HTML inside). Empty when the program folder is not known.
MString UserGuidePage();

// Opens address in the desktop's browser when its extension allows it: none,
// or one of the server-script kind's; picture, sketch and other files never.
// Nothing is said when the page is not opened. True when it was handed on.
bool OpenWebPage(const MString& address);
