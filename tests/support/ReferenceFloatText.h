#pragma once
// The float text as the general formatter gives it, for checking the quick
// one: the float widened to double, "%f" exactly (correctly rounded, ties to
// even), its trailing zeros and a bare point removed, "-0" as "0".

#include <charconv>
#include <cmath>
#include <string>

inline std::string ReferenceFloatText(float x)
{
    const double d = x;
    if (!std::isfinite(d))
        return std::isnan(d) ? (std::signbit(d) ? "-nan" : "nan") : (d < 0 ? "-inf" : "inf");
    char text[64];
    auto r = std::to_chars(text, text + sizeof(text), d, std::chars_format::fixed, 6);
    std::string s(text, r.ptr);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}
