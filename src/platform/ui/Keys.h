#pragma once

// Qt keys to the design's virtual-key codes, in one table.

#include "platform/WinCodes.h"

class QKeyEvent;

namespace platform {

// The VK_* code of the key, or 0 when it has none.
int VkFromKey(const QKeyEvent& event);
int VkFromQtKey(int qtKey, bool keypad);
// True while the key (VK_SHIFT, VK_CONTROL or VK_MENU) is held.
bool KeyDown(int vk);

} // namespace platform
