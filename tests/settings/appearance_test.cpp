// What the appearance settings mean on this desktop: the tray modes, the widget style and the
// menu animation, as tables; the contrast of colours and the tint on light and dark desktops.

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

TEST(Appearance, ContrastAndTheTextColourThatReadsOnABackground)
{
    EXPECT_NEAR(contrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x808080, 0x808080), 1.0, 1e-9);
    // Grey 0x777777 on white is the familiar 4.48.
    EXPECT_NEAR(contrastRatio(0x777777, 0xFFFFFF), 4.48, 0.01);
    const struct
    {
        std::uint32_t back, text;
    } cases[] = {
        {0xFFFFFF, 0x000000}, {0x000000, 0xFFFFFF}, {0xCCFFFF, 0x000000}, // a lit modem lamp
        {0x00BBBB, 0x000000},                                             // an unlit modem lamp
        {0x4444FF, 0x000000},                                             // a lit error lamp
        {0x000099, 0xFFFFFF},                                             // an unlit error lamp
        {0x353535, 0xFFFFFF}, {0x8888FF, 0x000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textColorOn(c.back), c.text) << std::hex << c.back;
        EXPECT_GE(contrastRatio(textColorOn(c.back), c.back), 4.5) << std::hex << c.back;
    }
}

TEST(Appearance, TheTintKeepsTheLightnessOfLightAndDarkDesktops)
{
    // Window and text colours of a light and of a dark desktop.
    const struct
    {
        std::uint32_t window, text;
    } desktops[] = {
        {0xEFEFEF, 0x000000}, {0xF5F5F5, 0x1E1E1E}, {0x353535, 0xFFFFFF}, {0x202020, 0xDDDDDD}};
    for (const auto& d : desktops) {
        const std::uint32_t tinted = tintedColor(d.window);
        EXPECT_NE(tinted, d.window) << std::hex << d.window;
        // Blue-grey: more blue than red.
        EXPECT_GT(tinted >> 16 & 0xFF, tinted & 0xFF) << std::hex << d.window;
        EXPECT_GE(contrastRatio(d.text, tinted), 0.8 * contrastRatio(d.text, d.window))
            << std::hex << d.window;
        EXPECT_GE(contrastRatio(d.text, tinted), 4.5) << std::hex << d.window;
        EXPECT_EQ(tintedColor(tinted), tinted) << std::hex << d.window;
    }
}

} // namespace
