#pragma once

// The Navigation menu: the view's location and display commands with their
// keys. The frame builds the menu from this table; the view runs the commands
// and, while it has the focus, takes their keys itself.

#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"

#include <array>

inline constexpr int kSaveLocationCommand = 32876;
inline constexpr int kReturnToLocationCommand = 32877;
inline constexpr int kLockViewAltitudeCommand = 32878;
inline constexpr int kShowCourseCommand = 32879;
inline constexpr int kShowObjectsCommand = 32880;
inline constexpr int kShowBuildingsCommand = 32881;
inline constexpr int kShowWaterCommand = 32882;
inline constexpr int kBackdropCommand = 32885;

struct NavigationCommand
{
    int command;
    int vk;                      // the key, a function key
    const char* text;            // the menu item, with its key after a tab
    const char* prompt;          // status-bar prompt
    int ProgramSettings::*field; // the display setting it switches; null for the location commands
    bool separatorBefore = false;
};

inline constexpr std::array<NavigationCommand, 8> kNavigationCommands = {{
    {kSaveLocationCommand, platform::VK_F1 + 1, "&Save Location\tF2",
     "Remember the camera's position and direction", nullptr},
    {kReturnToLocationCommand, platform::VK_F1 + 2, "&Return to Location\tF3",
     "Put the camera back where Save Location left it", nullptr},
    {kLockViewAltitudeCommand, platform::VK_F1 + 3, "&Lock View Altitude\tF4",
     "Keep the camera's height above the ground while flying", nullptr},
    {kShowCourseCommand, platform::VK_F1 + 4, "Show &Course\tF5", "Show the course in every edit mode",
     &ProgramSettings::alwaysShowCourse, true},
    {kShowObjectsCommand, platform::VK_F1 + 5, "Show &Objects\tF6", "Show the placed objects",
     &ProgramSettings::alwaysShowObjects},
    {kShowBuildingsCommand, platform::VK_F1 + 6, "Show &Buildings\tF7",
     "Show the ground boxes in every edit mode", &ProgramSettings::alwaysShowGroundBoxes},
    {kShowWaterCommand, platform::VK_F1 + 7, "Show &Water\tF8", "Show the water",
     &ProgramSettings::showWater},
    {kBackdropCommand, platform::VK_F1 + 8, "&Backdrop\tF9", "Show the backdrop model",
     &ProgramSettings::showBackdrop},
}};

// The Navigation command of a key; 0 when the key has none.
inline int NavigationKeyCommand(int vk)
{
    for (const NavigationCommand& c : kNavigationCommands)
        if (c.vk == vk)
            return c.command;
    return 0;
}
