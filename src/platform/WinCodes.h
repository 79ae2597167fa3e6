/*
 * Gives message boxes, file dialogs, window messages, trackbars and keys the numeric values they
 * have in the Win32 API, and packs colours into 32 bits. A box style is one button set, one icon
 * and optionally a default button combined with OR; the masks take it apart again. The names are
 * macros in windows.h, so including that header before this one breaks these declarations.
 */
#pragma once

// The numbers the editor's windows, commands and prompts are known by. They are
// kept as the design gives them, so stored values, tables and tests read the same
// on every platform.

#include <cstdint>

namespace platform {

// Message box styles and results.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_OKCANCEL = 0x0001;
inline constexpr unsigned MB_YESNOCANCEL = 0x0003;
inline constexpr unsigned MB_YESNO = 0x0004;
inline constexpr unsigned MB_ICONSTOP = 0x0010;
inline constexpr unsigned MB_ICONERROR = MB_ICONSTOP;
inline constexpr unsigned MB_ICONQUESTION = 0x0020;
// Icons are values of a field, not single bits: 0x30 contains the bits of both MB_ICONSTOP and
// MB_ICONQUESTION. Compare the style under MB_ICONMASK for equality instead of testing a bit.
inline constexpr unsigned MB_ICONWARNING = 0x0030;
inline constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr unsigned MB_ICONINFORMATION = 0x0040;
inline constexpr unsigned MB_DEFBUTTON2 = 0x0100;
// Isolates the button set: MB_YESNO | MB_ICONWARNING is 0x34, which leaves 4, MB_YESNO.
// MB_DEFBUTTON2 lies outside both masks.
inline constexpr unsigned MB_TYPEMASK = 0x000F;
inline constexpr unsigned MB_ICONMASK = 0x00F0;

inline constexpr int IDOK = 1;
// Non-zero like the other results, so an answer must be compared with a code, never tested as a
// truth value.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// File dialog flags.
inline constexpr unsigned OFN_READONLY = 0x00000001;
// These flags are one bit each and combine freely, unlike the button and icon values above.
inline constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr unsigned OFN_HIDEREADONLY = 0x00000004;
inline constexpr unsigned OFN_NOCHANGEDIR = 0x00000008;
inline constexpr unsigned OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr unsigned OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr unsigned OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr unsigned OFN_CREATEPROMPT = 0x00002000;

// Window messages.
inline constexpr unsigned WM_TIMER = 0x0113;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_USER = 0x0400;

// Values start above WM_USER, where Win32 leaves room for a program's own messages: 0x0401 to
// 0x0403, then WM_PROGRESS at 0x0501. The enum is unscoped, so they convert to unsigned without a
// cast.
enum Msg : unsigned
{
    WM_VIEW_SETTING = WM_USER + 1,
    WM_VIEW_NOTIFY = WM_USER + 2,
    WM_VIEW_LAKE_REPORT = WM_USER + 3,
    WM_PROGRESS = WM_USER + 257,
};

// Trackbar notification codes (Trackbar::Scroll).
inline constexpr int TB_LINEUP = 0;
inline constexpr int TB_LINEDOWN = 1;
inline constexpr int TB_PAGEUP = 2;
inline constexpr int TB_PAGEDOWN = 3;
inline constexpr int TB_THUMBPOSITION = 4;
inline constexpr int TB_THUMBTRACK = 5;
inline constexpr int TB_TOP = 6;
inline constexpr int TB_BOTTOM = 7;
inline constexpr int TB_ENDTRACK = 8;

// Virtual-key codes. Letters and digits are their ASCII upper-case codes.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// The Alt key.
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
// Page Up, with Page Down as VK_NEXT.
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
// The keypad digits are consecutive, so digit n is VK_NUMPAD0 + n; 7 is 0x67.
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
// Function keys are consecutive as well: F5 is VK_F1 + 4, 0x74.
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_NUMLOCK = 0x90;
// What the numbered OEM keys type depends on the keyboard layout, so these codes do not stand for
// fixed characters.
inline constexpr int VK_OEM_1 = 0xBA;
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_OEM_2 = 0xBF;
inline constexpr int VK_OEM_3 = 0xC0;
inline constexpr int VK_OEM_4 = 0xDB;
inline constexpr int VK_OEM_5 = 0xDC;
inline constexpr int VK_OEM_6 = 0xDD;
inline constexpr int VK_OEM_7 = 0xDE;

// A colour as the design stores it: red in the low byte.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(int r, int g, int b)
{
    // The masks keep a component from spilling into its neighbour, so 256 becomes 0. Rgb(255, 128,
    // 0) is 0x000080FF, with the top byte zero.
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

} // namespace platform
