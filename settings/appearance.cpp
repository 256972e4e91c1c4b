/*
 * Maps the stored appearance numbers to a tray behaviour, widget style and menu animation, and
 * computes colours for parts that paint fixed colours: a contrast check that picks black or white
 * text, and a tint that keeps a colour's lightness. Every function is pure; the colour helpers
 * read channels as 0x00BBGGRR, red in the low byte.
 */
#include "settings/appearance.h"

#include <algorithm>
#include <cmath>

namespace quellmar {

bool wantsTrayIcon(int trayMode, bool trayAvailable)
{
    // Modes other than 1 and 2 (0 or any unknown value) give no icon.
    return trayAvailable && (trayMode == 1 || trayMode == 2);
}

bool hidesWhenMinimised(int trayMode, bool trayAvailable)
{
    return trayAvailable && trayMode == 2;
}

UiStyle uiStyleOf(int uiTheme)
{
    switch (uiTheme) {
    case 32828:
        return UiStyle::FusionTinted;
    case 32829:
    case 32830:
        return UiStyle::Classic;
    default:
        // 32827 and every unknown theme value fall here, so a bad stored value still gets a usable
        // style.
        return UiStyle::Fusion;
    }
}

MenuAnimation menuAnimationOf(int menuEffect)
{
    switch (menuEffect) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
        return MenuAnimation::Roll;
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
        return MenuAnimation::Fade;
    default:
        // Covers 0 and any value outside 1..10.
        return MenuAnimation::None;
    }
}

namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// The hue and saturation of the tint: a quiet blue-grey.
constexpr double kTintHue = 213.0;
constexpr double kTintSaturation = 0.45;

// A channel as 0..1: shift 0 is red, 8 green, 16 blue.
double channel(std::uint32_t color, int shift)
{
    return double((color >> shift) & 0xFF) / 255.0;
}

double relativeLuminance(std::uint32_t color)
{
    // The sRGB transfer function undone, so the weights below apply to linear light.
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(channel(color, 0)) + 0.7152 * linear(channel(color, 8)) +
           0.0722 * linear(channel(color, 16));
}

std::uint32_t byteOf(double c)
{
    // The clamp keeps a rounding overshoot such as 1.0000001 at 255, so it cannot spill into the
    // next channel's byte when shifted.
    return std::uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

} // namespace

double contrastRatio(std::uint32_t a, std::uint32_t b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Ordered so the result is at least 1: black and white give (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t textColorOn(std::uint32_t back)
{
    // Mid grey 0x808080 has luminance about 0.216, ratio about 5.3 to black and 3.9 to white, so
    // black wins; a tie also goes to black.
    return contrastRatio(back, kBlack) >= contrastRatio(back, kWhite) ? kBlack : kWhite;
}

std::uint32_t tintedColor(std::uint32_t color)
{
    const double r = channel(color, 0), g = channel(color, 8), b = channel(color, 16);
    const double lightness = (std::max({r, g, b}) + std::min({r, g, b})) / 2.0;
    // HSL to RGB with the tint's hue and saturation at the colour's own lightness.
    const double chroma = (1.0 - std::abs(2.0 * lightness - 1.0)) * kTintSaturation;
    const double sector = kTintHue / 60.0;
    const double x = chroma * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
    const double m = lightness - chroma / 2.0;
    // The hue lies between cyan and blue: no red, green rising, blue full.
    const double red = m, green = x + m, blue = chroma + m;
    return byteOf(red) | byteOf(green) << 8 | byteOf(blue) << 16;
}

} // namespace quellmar
