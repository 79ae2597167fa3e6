#pragma once

// Scripted answers for every prompt a test expects. While one lives it is the
// prompt backend and the modal script: each message box, file dialog, folder
// browser, colour picker and modal dialog takes the next expectation in order;
// one that does not match, or comes with none left, fails the test and answers
// Cancel. Expectations left unused fail the test when the script ends.

#include "platform/Prompts.h"
#include "platform/ui/Modal.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;

namespace platform {

class ScriptedPrompts : public PromptBackend
{
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // A message box with this caption (and, when given, this exact text) answered with answer.
    ScriptedPrompts& Expect(const std::string& caption, int answer, std::optional<std::string> text = {});
    // A file dialog answered with the path (nullopt = the user cancelled).
    ScriptedPrompts& ExpectOpenFile(std::optional<std::string> path);
    // An open dialog answered with several paths (at least one), and the state
    // its check box ends in (none: as it was).
    ScriptedPrompts& ExpectOpenFiles(std::vector<std::string> paths, std::optional<bool> checkBox = {});
    ScriptedPrompts& ExpectSaveFile(std::optional<std::string> path);
    ScriptedPrompts& ExpectBrowseFolder(std::optional<std::string> path);
    ScriptedPrompts& ExpectPickColor(std::optional<ColorRef> colour);
    // A modal dialog whose object name is dialogId; the script sets its
    // controls and returns the result (usually after calling the dialog's own accept or reject).
    ScriptedPrompts& ExpectDialog(const std::string& dialogId, std::function<int(QDialog&)> script);

    struct Shown;
    // Runs while each prompt is up, before it is answered: what a timer or a
    // posted message could do inside the prompt's own event loop.
    ScriptedPrompts& WhileShown(std::function<void(const Shown&)> hook);

    struct Shown
    {
        std::string kind; // "message", "open", "save", "folder", "colour", "dialog", "beep"
        const void* owner = nullptr;
        std::string caption; // message caption, dialog title or dialog object name
        std::string text;
        unsigned style = 0;
        FileDialogRequest request; // for file dialogs: what the program asked for
    };
    // Everything shown so far, in order.
    const std::vector<Shown>& History() const { return history; }
    int Remaining() const { return static_cast<int>(queue.size()); }

    int Message(const MessageRequest& request) override;
    bool OpenFile(FileDialogRequest& request) override;
    bool SaveFile(FileDialogRequest& request) override;
    std::optional<std::string> BrowseFolder(const void* owner, const std::string& title,
                                            const std::string& startFolder) override;
    std::optional<ColorRef> PickColor(const void* owner, ColorRef initial) override;
    void Beep(unsigned style) override;

private:
    struct Expectation
    {
        std::string kind;
        std::string caption;
        std::optional<std::string> text;
        int answer = 0;
        std::optional<std::string> path;
        std::vector<std::string> paths;
        std::optional<bool> checkBox;
        std::optional<ColorRef> colour;
        std::function<int(QDialog&)> script;
    };
    int RunDialog(QDialog& dialog);
    std::optional<Expectation> Take(const std::string& kind, const std::string& caption,
                                    const std::string& text);
    std::vector<Expectation> queue;
    void RunHook();
    std::vector<Shown> history;
    std::function<void(const Shown&)> whileShown;
    PromptBackend* previousBackend = nullptr;
    ModalScript previousScript;
};

} // namespace platform
