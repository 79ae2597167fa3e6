#pragma once

// Message boxes, file dialogs, the folder browser and the colour picker, behind
// one interface. The Qt backend shows real windows; tests install scripted
// prompts that answer from a queue and fail on anything unexpected.
//
// Owners are opaque here (the UI passes its widget); an empty caption means
// the program's name.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/WinCodes.h"

namespace platform {

struct MessageRequest
{
    const void* owner = nullptr;
    std::string text;
    std::string caption;
    unsigned style = MB_OK;
};

// Text broken at spaces into lines of at most width characters (a longer
// word keeps a line of its own), joined with '\n'.
std::string WrapLines(const std::string& text, std::size_t width);

struct FileDialogCheckBox
{
    int id = 0;
    std::string label;
    bool checked = false;
    bool enabled = true; // a greyed box keeps its state
};

// Thumbnails of the files selected in an open dialog, in a small tool window
// beside it. The cells are the preview's cell windows (opaque here; the UI
// passes its widgets); draw is called on the UI thread, never re-entered.
struct FileDialogPreview
{
    int cells = 0;     // 1..16
    int columns = 0;   // below 1: all cells in one row
    int cellWidth = 0; // at 96 dots per inch
    int cellHeight = 0;
    std::function<void(std::span<void* const> cells, const std::vector<std::string>& paths)> draw;
};

struct FileDialogRequest
{
    const void* owner = nullptr;
    std::string title;
    // "Name|*.a;*.b|Name|*.c||" as the design writes filters.
    std::string filter;
    std::string defaultExtension; // without the dot
    std::string startFolder;
    std::string fileName;         // in: proposed name; out: the chosen full path
    int filterIndex = 1;          // 1-based, in and out
    unsigned flags = 0;           // OFN_*
    std::optional<FileDialogCheckBox> checkBox; // state is written back
    // With OFN_ALLOWMULTISELECT: every chosen path, in order (fileName holds the first).
    std::vector<std::string> fileNames;
    std::optional<FileDialogPreview> preview;
};

class PromptBackend
{
public:
    virtual ~PromptBackend() = default;
    // Returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int Message(const MessageRequest& request) = 0;
    // True when the user chose a file; the request then holds the path.
    virtual bool OpenFile(FileDialogRequest& request) = 0;
    virtual bool SaveFile(FileDialogRequest& request) = 0;
    virtual std::optional<std::string> BrowseFolder(const void* owner, const std::string& title,
                                                    const std::string& startFolder) = 0;
    virtual std::optional<ColorRef> PickColor(const void* owner, ColorRef initial) = 0;
    virtual void Beep(unsigned style) = 0;
};

// The backend in use. Without one installed every prompt answers as if the
// user pressed Cancel (or OK for a box with only OK), and nothing is shown.
PromptBackend* CurrentPromptBackend();
// Installs a backend and returns the previous one; nullptr uninstalls.
PromptBackend* InstallPromptBackend(PromptBackend* backend);

int ShowMessageRaw(const void* owner, const std::string& text, const std::string& caption, unsigned style);
void BeepRaw(unsigned style);

// The program's name, used for boxes without a caption.
inline constexpr const char* kAppName = "Ormel";

} // namespace platform
