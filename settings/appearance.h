#pragma once
// What the appearance settings (AppSettings' trayMode, uiTheme and menuEffect) mean on this
// desktop, without a window: the Qt application and window ask these and only show the answers.

#include <cstdint>

namespace quellmar {

// Tray icon modes: 0 none, 1 icon with the taskbar button kept, 2 icon and the window leaves
// the taskbar while minimised. Without a tray on the desktop there is no icon, and a
// minimised window is never hidden (it could not be brought back).
bool wantsTrayIcon(int trayMode, bool trayAvailable);
bool hidesWhenMinimised(int trayMode, bool trayAvailable);

// How the appearance settings look on this desktop. uiTheme picks a widget style: 32827 (the
// default) and 32828 the Fusion style, 32828 with a blue-grey tint; 32829 and 32830 the
// classic Windows style. menuEffect picks the popup menu animation that Qt offers: none (0),
// a fade for "Fade" (4) and for the patterned effects (7..10), a roll-out for the rolling and
// sliding ones (1, 2, 3, 5, 6); unknown values animate nothing.
enum class UiStyle { Fusion, FusionTinted, Classic };
UiStyle uiStyleOf(int uiTheme);
enum class MenuAnimation { None, Roll, Fade };
MenuAnimation menuAnimationOf(int menuEffect);

// Colours below are 0x00BBGGRR. The window takes its colours from the desktop, light or dark;
// what paints fixed colours of its own chooses its text to be read on its background.

// The contrast ratio of two colours, 1 (the same) to 21 (black on white), from their relative
// luminance in sRGB. Body text wants 4.5, large text and lines 3.
double contrastRatio(std::uint32_t a, std::uint32_t b);
// Black or white, whichever reads better on `back`.
std::uint32_t textColorOn(std::uint32_t back);
// The tinted style's colour for a window or button colour of the desktop: a blue-grey of the
// same lightness, so the desktop's text keeps its contrast on it and a dark desktop stays dark.
// Tinting a tinted colour changes nothing.
std::uint32_t tintedColor(std::uint32_t color);

} // namespace quellmar
