// Feeds bytes as a pod whose first entry is read as a level file (with the
// entries it names from the same pod), on a classic and a version-6 track;
// then the first entry as a texture list and as a texture animation list. One
// track serves every read, wholly reset before each. The warnings that name
// the files the level file names are plain ASCII.

#include "FuzzSupport.h"
#include "FuzzTrack.h"
#include "pod/PodArchive.h"
#include "track/TrackPOD.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD track;
    PodFile file;
    file.OpenBytes(std::vector<uint8_t>(data, data + size));
    PodDirectory directory;
    std::string error;
    if (!ReadPodDirectory(file, directory, error))
        return 0;
    for (int kind = 0; kind < 2; ++kind) {
        track.ResetAll();
        if (kind == 1) {
            track.SetWorldSize(true, 256, true);
            track.ApplyVersion6HeightScale(64, 10);
        }
        track.podDirectory = directory.entries;
        PodEntryStream in(file, directory.entries[0]);
        track.LoadLevelFile(in);
        fuzz::CheckQuotingWarnings(track);
        PodEntryStream list(file, directory.entries[0]);
        track.ReadTextureList(list);
        PodEntryStream animations(file, directory.entries[0]);
        track.ReadTextureAnimations(animations, directory.entries[0].name);
        // Whatever the file says, the list holds only what a track can show.
        const TextureAnimationList& read = track.textureAnimations;
        FUZZ_CHECK(read.GetCount() <= TextureAnimationList::kMaxAnimations);
        for (int i = 0; i < read.GetCount(); ++i) {
            const TextureAnimation* a = read.Get(i);
            FUZZ_CHECK(a->frameCount >= 1 && a->frameCount <= TextureAnimation::kMaxFrames);
            for (int f = 0; f < a->frameCount; ++f)
                FUZZ_CHECK(track.terrainTextures.Get(a->frames[f]) != nullptr);
        }
    }
    return 0;
}
