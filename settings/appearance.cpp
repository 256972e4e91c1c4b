#include "settings/appearance.h"

namespace quellmar {

bool wantsTrayIcon(int trayMode, bool trayAvailable)
{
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
        return MenuAnimation::None;
    }
}

} // namespace quellmar
