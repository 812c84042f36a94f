#pragma once
// The text of a template show as written (UTF-16LE after its byte-order
// mark), as UTF-8 for comparing.

#include "common/MString.h"

#include <cstdint>
#include <optional>
#include <string>

// Nothing when the bytes do not start with the mark.
inline std::optional<std::string> ShowText(const std::string& bytes)
{
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
        return std::nullopt;
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        units += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    return MString(units.c_str()).ToUtf8();
}
