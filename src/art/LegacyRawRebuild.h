#pragma once

// Before a pod is written, the legacy .RAW/.ACT copies of the track's HD art
// are brought up to date: the games read only the legacy pair, and a PNG or
// TGA edited since its copy was made would otherwise ship as its old picture.

#include <functional>
#include <string>

class CTrackPOD;

// For every terrain and then every model texture of the track whose name has
// a PNG (else TGA) source in artFolder newer than its .RAW or .ACT (or with
// either missing), writes the pair anew. Terrain textures tile edge to edge
// and get no border; model textures get one. Names that would leave the
// folder or make a path longer than 259 characters are skipped. Returns the
// number of pairs written; failures (may be null) gets the number that could
// not be. stop, when given, is asked before each texture; true ends the walk
// with what was done so far.
int RebuildLegacyRawCopies(const CTrackPOD* track, const std::string& artFolder, int* failures = nullptr,
                           const std::function<bool()>& stop = {});
