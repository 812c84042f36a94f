#include "common/MWindowHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdint>

void ClampRectToScreen(MScreenRect& r)
{
    // Stored rectangles come from a file and may hold any 32-bit values:
    // sizes and edges are worked out in 64 bits (right - left of a rectangle
    // spanning the whole range does not fit 32), and every result lies on
    // the screen, so it fits again.
    const MScreenRect screen = Platform().VirtualScreen();
    const int64_t vx = screen.left;
    const int64_t vy = screen.top;
    const int64_t vw = int64_t(screen.right) - screen.left;
    const int64_t vh = int64_t(screen.bottom) - screen.top;

    const int64_t w = std::min(std::max<int64_t>(200, int64_t(r.right) - r.left), vw);
    const int64_t h = std::min(std::max<int64_t>(200, int64_t(r.bottom) - r.top), vh);
    int64_t left = r.left, top = r.top;
    if (left < vx || left >= vx + vw)
        left = vx;
    if (top < vy || top >= vy + vh)
        top = vy;
    int64_t right = left + w;
    int64_t bottom = top + h;
    if (right >= vx + vw) {
        right = vx + vw;
        left = right - w;
    }
    if (bottom >= vy + vh) {
        bottom = vy + vh;
        top = bottom - h;
    }
    auto fit = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    r.left = fit(left);
    r.top = fit(top);
    r.right = fit(right);
    r.bottom = fit(bottom);
}

bool PickColour(int& r, int& g, int& b)
{
    uint32_t colour = 0xFF000000u | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
    if (!Platform().PickColour(colour))
        return false;
    r = int((colour >> 16) & 0xFF);
    g = int((colour >> 8) & 0xFF);
    b = int(colour & 0xFF);
    return true;
}

int RunShellCommand(const MString& program, const std::vector<MString>& arguments)
{
    if (program.IsEmpty())
        return -1;
    return Platform().RunProgram(program, arguments);
}
