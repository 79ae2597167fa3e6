/*
 * Screens a typed texture name and hands back the first refusal as ready message-box text, caption
 * and style, or nothing when the name passes.
 */
#include "art/TextureNameCheck.h"

#include "platform/WinCodes.h"
#include "pod/PodNames.h"

bool HasInvalidNameCharacter(std::string_view name)
{
    return name.find_first_of(" \\/") != std::string_view::npos;
}

std::optional<NameRefusal> CheckTextureName(std::string_view name)
{
    if (HasInvalidNameCharacter(name))
        return NameRefusal{"Invalid character(s) in name!", "", platform::MB_OK};
    if (name.find('.') != std::string_view::npos)
        return NameRefusal{"A texture name cannot contain a dot - leave the extension off.", "Texture name",
                           platform::MB_ICONWARNING};
    // A name of exactly ArtNameLimit() characters still passes; one more is refused.
    if (int(name.size()) > ArtNameLimit())
        return NameRefusal{FormatNameTooLong("ART\\", ".RAW", name), "Texture name too long",
                           platform::MB_ICONWARNING};
    return std::nullopt;
}
