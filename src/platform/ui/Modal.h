#pragma once

// Running dialogs. RunModal runs the dialog's own loop, unless a test
// installed a modal script, which gets the initialised dialog, sets its
// controls and closes it through its own OK or Cancel.

#include <functional>

class QDialog;
class QWidget;

namespace platform {

// A dialog that loads its controls from its members when it is run (the
// design's OnInitDialog) implements this; RunModal calls it before the loop
// or the script.
class DialogInit
{
public:
    virtual ~DialogInit() = default;
    virtual void OnInitDialog() = 0;
};

// Returns IDOK or IDCANCEL (or the value the dialog ended with). QDialog's
// Accepted becomes IDOK and Rejected IDCANCEL; any other done(n) comes back as n.
int RunModal(QDialog& dialog);

using ModalScript = std::function<int(QDialog&)>;
// The hook tests install; returns the previous one.
ModalScript InstallModalScript(ModalScript script);

// How many modal loops RunModal is in right now.
int ModalDepth();

enum class ToolKind
{
    Dialog, // an ordinary modeless dialog
    Tool,   // a tool window kept above its owner
};
void ShowModeless(QWidget& window, QWidget* owner, ToolKind kind);
// Gives a tool window an owner, above which it stays, or none: then it is an
// ordinary window that others may cover. A shown window stays shown, where it
// was, without taking the focus.
void SetToolWindowOwner(QWidget& window, QWidget* owner);
// Ties a window its owner owns to the owner's native window, which may have
// been made anew. The window system learns a window's owner when the window
// is shown: a modeless window on screen is shown again, where it is, without
// taking the focus.
void TieToOwnerWindow(QWidget& window);

} // namespace platform
