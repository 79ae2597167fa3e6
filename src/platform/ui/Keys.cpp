/*
 * Turns Qt key codes into Windows virtual-key codes and answers whether a modifier key is held.
 * VkFromKey takes the key and the keypad flag from an event and passes them to VkFromQtKey, which
 * tries the keypad keys first, then the contiguous ranges of letters, digits and function keys,
 * then a table of single keys. A key that none of these covers gives 0, so callers can treat 0 as
 * "no code". Nothing is kept between calls.
 */
#include "platform/ui/Keys.h"

#include "platform/WinCodes.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace platform {

// The keypad test must come first because Qt uses the same key value for both places on the
// keyboard. Key_5 gives VK_NUMPAD0 + 5 with keypad set and '5' without it; Key_Plus gives VK_ADD
// or VK_OEM_PLUS.
int VkFromQtKey(int qtKey, bool keypad)
{
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return VK_NUMPAD0 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        // The decimal key types a point or a comma depending on the keyboard layout, so both stand
        // for the same key.
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return VK_DECIMAL;
        default:
            break; // without NumLock the keypad sends arrows, Home, Clear...: as below
        }
    }
    // Letters and digits have their uppercase ASCII value as virtual-key code, so Key_C gives 'A'
    // + 2 = 'C', whether or not Shift is held.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    // Qt's function keys go on beyond F24, but the VK_F codes end there; a higher one falls
    // through to the switch and gives 0.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);

    switch (qtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    // Qt reports Shift+Tab as Key_Backtab, a key of its own, so both must map to VK_TAB.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Clear:
        return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    // Punctuation by the key that carries it (US layout), shifted or not.
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return VK_OEM_MINUS;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VK_OEM_COMMA;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return VK_OEM_PERIOD;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VK_OEM_1;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VK_OEM_7;
    // Shifted digits (US layout) keep their digit's code.
    case Qt::Key_ParenRight:
        return '0';
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    // Reached only for the shifted 8, since the keypad's asterisk has already returned
    // VK_MULTIPLY.
    case Qt::Key_Asterisk:
        return '8';
    case Qt::Key_ParenLeft:
        return '9';
    default:
        return 0;
    }
}

int VkFromKey(const QKeyEvent& event)
{
    return VkFromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

// Asks the window system for the modifiers at this moment, not those of the last event Qt
// processed. Codes other than the three handled give false even while that key is down.
bool KeyDown(int vk)
{
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    switch (vk) {
    case VK_SHIFT:
        return mods.testFlag(Qt::ShiftModifier);
    case VK_CONTROL:
        return mods.testFlag(Qt::ControlModifier);
    case VK_MENU:
        return mods.testFlag(Qt::AltModifier);
    default:
        return false;
    }
}

} // namespace platform
