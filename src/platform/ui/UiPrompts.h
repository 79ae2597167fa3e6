#pragma once

// The prompts as the UI calls them, with a widget as owner, and the Qt backend
// that shows real boxes and dialogs.

#include "platform/Prompts.h"

#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace platform {

int ShowMessage(QWidget* owner, const std::string& text, const std::string& caption, unsigned style);
void Beep(unsigned style = MB_OK);
bool OpenFileDialog(QWidget* owner, FileDialogRequest& request);
bool SaveFileDialog(QWidget* owner, FileDialogRequest& request);
std::optional<std::string> BrowseFolder(QWidget* owner, const std::string& title, const std::string& start);
std::optional<ColorRef> PickColor(QWidget* owner, ColorRef initial);

// The file dialog an open or save request shows, made but not shown: with its
// check box and its preview (made at the first change of folder or selection).
std::unique_ptr<QDialog> MakeFileDialog(const FileDialogRequest& request, bool save);

// The box a message request shows, made but not shown. It is at least as wide
// as the text's widest list line (one that begins with a blank), so that a
// name or path listed stays on one line, as far as the screen has room. Its
// "text" property holds the request's text.
std::unique_ptr<QDialog> MakeMessageBox(const MessageRequest& request);

// The real boxes and dialogs; installed by the program at start-up.
class QtPromptBackend : public PromptBackend
{
public:
    int Message(const MessageRequest& request) override;
    bool OpenFile(FileDialogRequest& request) override;
    bool SaveFile(FileDialogRequest& request) override;
    std::optional<std::string> BrowseFolder(const void* owner, const std::string& title,
                                            const std::string& startFolder) override;
    std::optional<ColorRef> PickColor(const void* owner, ColorRef initial) override;
    void Beep(unsigned style) override;
};

// "Name|*.a;*.b|..." to Qt's "Name (*.a *.A *.b *.B);;..." form; every pattern gets its upper-case
// twin (a pattern written in capitals its lower-case one); "*.*" becomes "*"; a name that repeats its
// patterns in brackets ("Tracks (*.trk)") loses them, as Qt lists the patterns itself.
std::string ToQtFilter(const std::string& filter);

} // namespace platform
