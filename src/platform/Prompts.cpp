#include "platform/Prompts.h"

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

} // namespace platform
