// What the appearance settings mean on this desktop: the tray modes, the widget style and the
// menu animation, as tables.

#include "settings/appearance.h"

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

TEST(Appearance, TrayModesWithAndWithoutATray)
{
    const struct
    {
        int mode;
        bool tray, icon, hides;
    } cases[] = {
        {0, true, false, false},  {1, true, true, false},   {2, true, true, true},
        {0, false, false, false}, {1, false, false, false}, {2, false, false, false},
        {3, true, false, false},  {-1, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wantsTrayIcon(c.mode, c.tray), c.icon) << c.mode << c.tray;
        EXPECT_EQ(hidesWhenMinimised(c.mode, c.tray), c.hides) << c.mode << c.tray;
    }
}

TEST(Appearance, StyleAndMenuAnimationOfTheSettings)
{
    EXPECT_EQ(uiStyleOf(32827), UiStyle::Fusion);
    EXPECT_EQ(uiStyleOf(32828), UiStyle::FusionTinted);
    EXPECT_EQ(uiStyleOf(32829), UiStyle::Classic);
    EXPECT_EQ(uiStyleOf(32830), UiStyle::Classic);
    EXPECT_EQ(uiStyleOf(0), UiStyle::Fusion);
    const MenuAnimation expected[] = {MenuAnimation::None, MenuAnimation::Roll, MenuAnimation::Roll,
                                      MenuAnimation::Roll, MenuAnimation::Fade, MenuAnimation::Roll,
                                      MenuAnimation::Roll, MenuAnimation::Fade, MenuAnimation::Fade,
                                      MenuAnimation::Fade, MenuAnimation::Fade};
    for (int effect = 0; effect <= 10; ++effect)
        EXPECT_EQ(menuAnimationOf(effect), expected[effect]) << effect;
    EXPECT_EQ(menuAnimationOf(11), MenuAnimation::None);
}

} // namespace
