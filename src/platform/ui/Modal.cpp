#include "platform/ui/Modal.h"

#include "platform/WinCodes.h"

#include <QDialog>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

ModalScript g_script;
int g_depth = 0;

int ToResult(int code)
{
    if (code == QDialog::Accepted)
        return IDOK;
    if (code == QDialog::Rejected)
        return IDCANCEL;
    return code;
}

// Shows a window without taking the focus from the window that has it.
void ShowQuietly(QWidget& window)
{
    const bool quiet = window.testAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
    window.setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}

} // namespace

int RunModal(QDialog& dialog)
{
    if (auto* init = dynamic_cast<DialogInit*>(&dialog))
        init->OnInitDialog();
    ++g_depth;
    struct Leave
    {
        ~Leave() { --g_depth; }
    } leave;
    // Copy the hook: a script may run dialogs of its own and install another.
    if (ModalScript script = g_script)
        return ToResult(script(dialog));
    return ToResult(dialog.exec());
}

ModalScript InstallModalScript(ModalScript script)
{
    ModalScript previous = std::move(g_script);
    g_script = std::move(script);
    return previous;
}

int ModalDepth()
{
    return g_depth;
}

void ShowModeless(QWidget& window, QWidget* owner, ToolKind kind)
{
    Qt::WindowFlags flags = window.windowFlags() & ~Qt::WindowType_Mask;
    flags |= kind == ToolKind::Tool ? Qt::Tool : Qt::Dialog;
    if (owner && window.parentWidget() != owner)
        window.setParent(owner, flags);
    else
        window.setWindowFlags(flags);
    window.show();
    window.raise();
    if (!window.testAttribute(Qt::WA_ShowWithoutActivating))
        window.activateWindow();
}

void SetToolWindowOwner(QWidget& window, QWidget* owner)
{
    const Qt::WindowType type = owner ? Qt::Tool : Qt::Window;
    if (window.parentWidget() == owner && window.windowType() == type)
        return;
    const bool shown = window.isVisible();
    // A window on screen stays where it is, even where the window system
    // placed it; one never shown keeps being placed by it.
    const bool placed = shown || window.testAttribute(Qt::WA_Moved);
    const QPoint position = window.pos();
    const QSize size = window.size();
    // A new parent gives the window a new native window, hidden.
    window.setParent(owner, (window.windowFlags() & ~Qt::WindowType_Mask) | type);
    window.resize(size);
    if (placed)
        window.move(position);
    if (shown)
        ShowQuietly(window);
}

void TieToOwnerWindow(QWidget& window)
{
    QWindow* handle = window.windowHandle();
    QWidget* owner = window.parentWidget();
    QWindow* own = owner ? owner->window()->windowHandle() : nullptr;
    if (!window.isWindow() || !handle || !own || handle->transientParent() == own)
        return;
    handle->setTransientParent(own);
    // A modal dialog hidden would end its loop.
    if (!window.isVisible() || window.isModal() || window.windowType() == Qt::Popup)
        return;
    const QPoint position = window.pos();
    const QSize size = window.size();
    window.hide();
    window.resize(size);
    window.move(position);
    ShowQuietly(window);
}

} // namespace platform
