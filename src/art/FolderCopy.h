#pragma once

// Bringing the files of a texture or a model the user chose elsewhere into the
// folder the track's loaders search, so that the project finds them again when
// it is opened. A file already there is never replaced: one with the same
// bytes is simply used, and one that differs stops the copy before anything
// is written.

#include <span>
#include <string>
#include <vector>

// One file the folder must hold.
struct FolderFile
{
    std::string name;   // its name in the folder (found there in any letter case)
    std::string source; // the file to copy; empty: no file of that name may be there
};

struct FolderCopyResult
{
    bool ok = false;
    std::string taken; // the folder's file of a wanted name that is not the chosen one
    std::string error; // why a copy could not be made
    std::vector<std::string> made; // the files this call created
};

// Copies the files that the folder lacks with the no-replace create, each
// keeping its source's modification time. On any refusal or failure nothing
// this call created is left behind. A folder whose names cannot be read (one
// may write into it but not list it) gets no copy, as a file of the name in
// another letter case may be there: the error says so; a file there under the
// wanted name's own spelling is judged as in any folder.
FolderCopyResult CopyIntoFolder(const std::string& folder, std::span<const FolderFile> files);

// Removes the files a copy made, for a caller that refuses what it copied.
void RemoveFolderCopies(const FolderCopyResult& copied);

// What the folder must hold for a legacy texture file read from source: the
// file itself, the palette beside it (or none of that name, since another
// palette would give other colours), and no HD picture of its stem, which
// would rebuild the file from itself.
std::vector<FolderFile> LegacyTextureFiles(const std::string& source);

// The file at path and the one at other hold the same bytes.
bool SameFileBytes(const std::string& path, const std::string& other);
