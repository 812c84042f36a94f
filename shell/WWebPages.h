#pragma once
// The product's web pages, all in one place, and opening one of them.

#include "common/MString.h"

// Pages without a file extension, so that the extension check lets them open.
inline constexpr const char16_t* UserGuidePage = u"https://quandorexis.example/guide";
inline constexpr const char16_t* CommunityPage = u"https://quandorexis.example/community";
inline constexpr const char16_t* ExternalTracerHelpPage = u"https://quandorexis.example/external-tracer";

// Opens address in the desktop's browser when its extension allows it: none,
// or one of the server-script kind's; picture, sketch and other files never.
// Nothing is said when the page is not opened. True when it was handed on.
bool OpenWebPage(const MString& address);
