#pragma once

// The ".oml" file association in the desktop's standard form: a MIME type
// "application/x-ormel-mtmtrack" for "*.oml" and a desktop entry that opens
// such files with the editor. Written under the user's data folder, and only
// when no association for ".oml" exists there yet; an existing one is left as
// it is, whatever program it names. Failures are silent.

#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kOmlMimeType = "application/x-ormel-mtmtrack";

// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is known.
std::filesystem::path UserDataHome();

// The system's data folders ($XDG_DATA_DIRS, else /usr/local/share and /usr/share).
std::vector<std::filesystem::path> SystemDataDirs();

// True when the data folder already associates "*.oml" with some program.
bool OmlAssociationExists(const std::filesystem::path& dataHome);

// The desktop entry's Exec value for the program: the path quoted with the
// characters the desktop entry format reserves escaped, then "%f".
std::string DesktopExecLine(const std::string& programPath);

// Writes the MIME package and the desktop entry when no association exists,
// neither in the user's data folder nor in the system's.
// True when it wrote them.
bool RegisterFileAssociation(const std::filesystem::path& dataHome, const std::string& programPath);
