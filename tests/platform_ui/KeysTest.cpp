/*
 * Checks the translation of Qt key codes into Windows virtual-key codes, first against a table and
 * then through key events. Whether the key is on the keypad is a second input, because Qt uses one
 * code for keys that Windows tells apart. VkFromQtKey takes that as an argument, while VkFromKey
 * gets it from the event.
 */
#include "platform/ui/Keys.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace platform;

TEST(Keys, QtKeysMapToTheDesignsVirtualKeys)
{
    struct Case
    {
        int key;
        bool keypad;
        int vk;
    };
    // Key_Plus stands here twice: VK_ADD on the keypad, VK_OEM_PLUS elsewhere. Letters and digits
    // have their ASCII codes as virtual keys, hence 'A' and '9'. The last row has no counterpart
    // and gives 0.
    const Case cases[] = {
        {Qt::Key_A, false, 'A'},
        {Qt::Key_Z, false, 'Z'},
        {Qt::Key_0, false, '0'},
        {Qt::Key_9, false, '9'},
        {Qt::Key_Exclam, false, '1'}, // shifted digit keeps its key
        {Qt::Key_0, true, VK_NUMPAD0},
        {Qt::Key_7, true, VK_NUMPAD0 + 7},
        {Qt::Key_Plus, true, VK_ADD},
        {Qt::Key_Minus, true, VK_SUBTRACT},
        {Qt::Key_Asterisk, true, VK_MULTIPLY},
        {Qt::Key_Slash, true, VK_DIVIDE},
        {Qt::Key_Period, true, VK_DECIMAL},
        {Qt::Key_Left, true, VK_LEFT}, // keypad without NumLock
        {Qt::Key_Clear, true, VK_CLEAR},
        {Qt::Key_Enter, true, VK_RETURN},
        {Qt::Key_Equal, false, VK_OEM_PLUS},
        {Qt::Key_Plus, false, VK_OEM_PLUS},
        {Qt::Key_Minus, false, VK_OEM_MINUS},
        {Qt::Key_Comma, false, VK_OEM_COMMA},
        {Qt::Key_Period, false, VK_OEM_PERIOD},
        {Qt::Key_BracketLeft, false, VK_OEM_4},
        {Qt::Key_BracketRight, false, VK_OEM_6},
        {Qt::Key_F1, false, VK_F1},
        {Qt::Key_F12, false, VK_F12},
        {Qt::Key_Left, false, VK_LEFT},
        {Qt::Key_Up, false, VK_UP},
        {Qt::Key_Right, false, VK_RIGHT},
        {Qt::Key_Down, false, VK_DOWN},
        {Qt::Key_PageUp, false, VK_PRIOR},
        {Qt::Key_PageDown, false, VK_NEXT},
        {Qt::Key_Home, false, VK_HOME},
        {Qt::Key_End, false, VK_END},
        {Qt::Key_Insert, false, VK_INSERT},
        {Qt::Key_Delete, false, VK_DELETE},
        {Qt::Key_Backspace, false, VK_BACK},
        {Qt::Key_Tab, false, VK_TAB},
        {Qt::Key_Return, false, VK_RETURN},
        {Qt::Key_Escape, false, VK_ESCAPE},
        {Qt::Key_Space, false, VK_SPACE},
        {Qt::Key_Shift, false, VK_SHIFT},
        {Qt::Key_Control, false, VK_CONTROL},
        {Qt::Key_Alt, false, VK_MENU},
        {Qt::Key_Eacute, false, 0},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the message names the row by its
    // key code in hex.
    for (const Case& c : cases)
        EXPECT_EQ(VkFromQtKey(c.key, c.keypad), c.vk)
            << "Qt key 0x" << std::hex << c.key << " keypad " << c.keypad;

    // Same key code, different modifiers: Shift must not be taken for the keypad.
    const QKeyEvent keypadPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier);
    const QKeyEvent plainPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, "+");
    EXPECT_EQ(VkFromKey(keypadPlus), VK_ADD);
    EXPECT_EQ(VkFromKey(plainPlus), VK_OEM_PLUS);
}
