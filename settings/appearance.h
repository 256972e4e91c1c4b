#pragma once
// What the appearance settings (AppSettings' trayMode, uiTheme and menuEffect) mean on this
// desktop, without a window: the Qt application and window ask these and only show the answers.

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

} // namespace quellmar
