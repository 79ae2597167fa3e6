#pragma once

// Picking a WAV file as an object's continuous or impact sound: the file
// dialog, the sound name taken from the file's name, and the sound folder
// setting that follows the chosen file.

#include <optional>
#include <string>

class QWidget;

// True when a usable file was chosen: path is its full path, name the sound
// name (upper case, no extension). A name with a blank is refused with a message.
bool BrowseForSoundWav(QWidget* owner, bool continuous, std::string& path, std::string& name);

// The game's own sound names: the stock sounds box for a looping (continuous)
// or an impact sound, opened on current; the name chosen, none on Cancel.
std::optional<std::string> PickStockSound(QWidget* owner, bool continuous, const std::string& current);
