#pragma once
// Conversions between MString and Qt's strings (both UTF-16).

#include "common/MString.h"

#include <QString>

inline QString ToQString(const MString& s)
{
    return QString::fromUtf16(s.CStr(), s.Length());
}

inline MString FromQString(const QString& s)
{
    return MString(reinterpret_cast<const char16_t*>(s.utf16()));
}
