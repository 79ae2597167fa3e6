/*
 * Stands in for the user during a test: the constructor hooks the object in as prompt backend and
 * modal script, and the destructor puts back what was there before. The Expect calls append to one
 * queue, and each prompt the program raises is written to the history, then matched against the
 * front of that queue and answered from it. Where the hook runs, it does so between those two
 * steps, so prompts it raises use up expectations first. A prompt that fails to match is answered
 * as cancelled and the test goes on, marked as failed.
 */
#include "support/ScriptedPrompts.h"

#include "platform/ui/Controls.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace platform {

namespace {

// Gives, for example, message "Save" saying "Disk full". With an empty text the second half is
// left out, so an expectation without a text and one with an empty text read the same in a
// failure.
std::string Describe(const std::string& kind, const std::string& caption, const std::string& text)
{
    std::string out = kind + " \"" + caption + "\"";
    if (!text.empty())
        out += " saying \"" + text + "\"";
    return out;
}

} // namespace

ScriptedPrompts::ScriptedPrompts()
{
    // Both earlier hooks are kept so that scripts can nest; they must then end in reverse order,
    // since each puts back what it found. The lambda holds this, so the object has to stay where
    // it is while installed.
    previousBackend = InstallPromptBackend(this);
    previousScript = InstallModalScript([this](QDialog& dialog) { return RunDialog(dialog); });
}

ScriptedPrompts::~ScriptedPrompts()
{
    InstallPromptBackend(previousBackend);
    InstallModalScript(std::move(previousScript));
    // ADD_FAILURE does not leave the function, so each leftover gets its own report.
    for (const Expectation& left : queue)
        ADD_FAILURE() << "Expected prompt never shown: "
                      << Describe(left.kind, left.caption, left.text.value_or(""));
}

ScriptedPrompts& ScriptedPrompts::Expect(const std::string& caption, int answer,
                                         std::optional<std::string> text)
{
    Expectation e;
    e.kind = "message";
    e.caption = caption;
    // Without a text the caption alone decides the match; a given text, even an empty one, must
    // equal the shown text exactly.
    e.text = std::move(text);
    e.answer = answer;
    queue.push_back(std::move(e));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::ExpectOpenFile(std::optional<std::string> path)
{
    // No path means a scripted cancel: the expectation is used up without a failure, unlike a
    // prompt that does not match.
    Expectation e;
    e.kind = "open";
    e.path = std::move(path);
    queue.push_back(std::move(e));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::ExpectSaveFile(std::optional<std::string> path)
{
    Expectation e;
    e.kind = "save";
    e.path = std::move(path);
    queue.push_back(std::move(e));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::ExpectBrowseFolder(std::optional<std::string> path)
{
    Expectation e;
    e.kind = "folder";
    e.path = std::move(path);
    queue.push_back(std::move(e));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::ExpectPickColor(std::optional<ColorRef> colour)
{
    Expectation e;
    e.kind = "colour";
    e.colour = colour;
    queue.push_back(std::move(e));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::ExpectDialog(const std::string& dialogId,
                                               std::function<int(QDialog&)> script)
{
    Expectation e;
    e.kind = "dialog";
    // The object name travels in the caption field, because Take compares that field for message
    // boxes and dialogs alike.
    e.caption = dialogId;
    e.script = std::move(script);
    queue.push_back(std::move(e));
    return *this;
}

ScriptedPrompts& ScriptedPrompts::WhileShown(std::function<void(const Shown&)> hook)
{
    whileShown = std::move(hook);
    return *this;
}

void ScriptedPrompts::RunHook()
{
    if (!whileShown || history.empty())
        return;
    // A copy: the hook may show prompts of its own.
    const Shown shown = history.back();
    // The hook is copied too, since it may call WhileShown and so replace the function that is
    // running. A prompt it shows can run it again, so a hook that shows one must know when to
    // stop.
    const auto hook = whileShown;
    hook(shown);
}

// The next expectation when it is of this kind (and, for boxes and dialogs, names this caption and
// text); otherwise the test fails and the prompt is answered as cancelled. A mismatch leaves the
// queue alone, so one stray prompt does not spoil every expectation after it.
std::optional<ScriptedPrompts::Expectation>
ScriptedPrompts::Take(const std::string& kind, const std::string& caption, const std::string& text)
{
    if (queue.empty()) {
        ADD_FAILURE() << "Unexpected " << Describe(kind, caption, text) << " (no prompt expected)";
        return std::nullopt;
    }
    const Expectation& next = queue.front();
    // For files, folders and colours the kind alone decides; their titles serve just the failure
    // text.
    const bool namesMatter = kind == "message" || kind == "dialog";
    if (next.kind != kind || (namesMatter && next.caption != caption) ||
        (kind == "message" && next.text && *next.text != text)) {
        ADD_FAILURE() << "Unexpected " << Describe(kind, caption, text) << "; expected "
                      << Describe(next.kind, next.caption, next.text.value_or(""));
        return std::nullopt;
    }
    // Taken off the queue before the answer is given, so that prompts raised by a dialog's script
    // find the next expectation in front.
    Expectation taken = std::move(queue.front());
    queue.erase(queue.begin());
    return taken;
}

int ScriptedPrompts::Message(const MessageRequest& request)
{
    history.push_back({"message", request.owner, request.caption, request.text, request.style, {}});
    // If the hook on box A shows box B, B must be expected before A, because A takes its
    // expectation after the hook returns.
    RunHook();
    const std::optional<Expectation> e = Take("message", request.caption, request.text);
    // A box with just an OK button has no Cancel to answer with. The mask drops the icon and
    // default-button bits, so MB_OK with an error icon still counts as one.
    if (!e)
        return (request.style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    return e->answer;
}

bool ScriptedPrompts::OpenFile(FileDialogRequest& request)
{
    // The history keeps a copy of the request as the program made it, before the answer is filled
    // in below.
    history.push_back({"open", request.owner, request.title, {}, request.flags, request});
    RunHook();
    const std::optional<Expectation> e = Take("open", request.title, {});
    if (!e || !e->path)
        return false;
    request.fileName = *e->path;
    // A single-path expectation leaves paths empty, so the list is built from that one path and
    // agrees with fileName.
    request.fileNames = e->paths.empty() ? std::vector<std::string>{*e->path} : e->paths;
    if (e->checkBox && request.checkBox)
        request.checkBox->checked = *e->checkBox;
    return true;
}

ScriptedPrompts& ScriptedPrompts::ExpectOpenFiles(std::vector<std::string> paths,
                                                  std::optional<bool> checkBox)
{
    Expectation e;
    e.kind = "open";
    // The first path is copied before the list is moved away on the next line; the other order
    // would read an emptied list.
    e.path = paths.empty() ? std::string() : paths.front();
    e.paths = std::move(paths);
    e.checkBox = checkBox;
    queue.push_back(std::move(e));
    return *this;
}

bool ScriptedPrompts::SaveFile(FileDialogRequest& request)
{
    history.push_back({"save", request.owner, request.title, {}, request.flags, request});
    RunHook();
    const std::optional<Expectation> e = Take("save", request.title, {});
    if (!e || !e->path)
        return false;
    request.fileName = *e->path;
    return true;
}

std::optional<std::string> ScriptedPrompts::BrowseFolder(const void* owner, const std::string& title,
                                                         const std::string& startFolder)
{
    // The start folder goes into the text field, where a test can read it from the history.
    history.push_back({"folder", owner, title, startFolder, 0, {}});
    const std::optional<Expectation> e = Take("folder", title, {});
    return e ? e->path : std::nullopt;
}

std::optional<ColorRef> ScriptedPrompts::PickColor(const void* owner, ColorRef initial)
{
    history.push_back({"colour", owner, {}, std::to_string(initial), 0, {}});
    const std::optional<Expectation> e = Take("colour", {}, {});
    // A scripted cancel and a failed match both return no colour; the recorded failure tells them
    // apart.
    return e ? e->colour : std::nullopt;
}

void ScriptedPrompts::Beep(unsigned style)
{
    // A beep asks nothing: recorded, never expected.
    history.push_back({"beep", nullptr, {}, {}, style, {}});
}

int ScriptedPrompts::RunDialog(QDialog& dialog)
{
    const std::string id = FromQString(dialog.objectName());
    history.push_back({"dialog", dialog.parentWidget(), id, FromQString(dialog.windowTitle()), 0, {}});
    RunHook();
    const std::optional<Expectation> e = Take("dialog", id, {});
    if (!e || !e->script)
        return IDCANCEL;
    // The dialog is handed to the script in place of a wait for the user, and what the script
    // returns becomes the modal result.
    return e->script(dialog);
}

} // namespace platform
