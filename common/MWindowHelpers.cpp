#include "common/MWindowHelpers.h"

#include <algorithm>

void ClampRectToScreen(MScreenRect& r)
{
    const MScreenRect screen = Platform().VirtualScreen();
    const int vx = screen.left;
    const int vy = screen.top;
    const int vw = screen.right - screen.left;
    const int vh = screen.bottom - screen.top;

    const int w = std::min(std::max(200, r.right - r.left), vw);
    const int h = std::min(std::max(200, r.bottom - r.top), vh);
    if (r.left < vx || r.left >= vx + vw)
        r.left = vx;
    if (r.top < vy || r.top >= vy + vh)
        r.top = vy;
    r.right = r.left + w;
    r.bottom = r.top + h;
    if (r.right >= vx + vw) {
        r.right = vx + vw;
        r.left = r.right - w;
    }
    if (r.bottom >= vy + vh) {
        r.bottom = vy + vh;
        r.top = r.bottom - h;
    }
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
