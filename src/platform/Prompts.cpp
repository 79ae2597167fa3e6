/*
 * Sends message boxes and beeps to whichever backend is installed, and answers by itself when
 * there is none. The backend sits in one process-wide atomic pointer that is never deleted here,
 * so whoever installs one keeps it alive while it is in use.
 */
#include "platform/Prompts.h"

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

std::atomic<PromptBackend*> g_backend{nullptr};

} // namespace

PromptBackend* CurrentPromptBackend()
{
    return g_backend.load();
}

PromptBackend* InstallPromptBackend(PromptBackend* backend)
{
    // The swap is one atomic step, so the caller gets exactly the backend it displaced and can put
    // it back later.
    return g_backend.exchange(backend);
}

int ShowMessageRaw(const void* owner, const std::string& text, const std::string& caption, unsigned style)
{
    PromptBackend* backend = CurrentPromptBackend();
    if (!backend) {
        // Nobody to ask: a box that only informs counts as read, any question as declined.
        return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    MessageRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = caption.empty() ? std::string(kAppName) : caption;
    request.style = style;
    return backend->Message(request);
}

void BeepRaw(unsigned style)
{
    if (PromptBackend* backend = CurrentPromptBackend())
        backend->Beep(style);
}

std::string WrapLines(const std::string& text, std::size_t width)
{
    std::string out;
    std::size_t lineLength = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::size_t word = end - at;
        // The 1 counts the joining space: at width 5, "aa bb cc" gives "aa bb" (2 + 1 + 2 fits),
        // then "cc" on a new line.
        if (lineLength > 0 && lineLength + 1 + word > width) {
            out += '\n';
            lineLength = 0;
        } else if (at > 0) {
            out += ' ';
            ++lineLength;
        }
        out.append(text, at, word);
        lineLength += word;
        at = end + 1;
    }
    return out;
}

} // namespace platform
