#pragma once
#include <cmath>

// Window places and sizes are designed in twips: 15 twips are one pixel at 96 dpi.
constexpr int Twips(int twips)
{
    return static_cast<int>(twips / 15.0 + (twips >= 0 ? 0.5 : -0.5));
}
constexpr int PixelsToTwips(int pixels)
{
    return pixels * 15;
}
