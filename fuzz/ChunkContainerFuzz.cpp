// The chunk container shared by the lakes, waterfalls, vegetation and race
// rules files: header, directory and list chunks.
#include "FuzzSupport.h"

#include "pod/ChunkContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto bytes = fuzz::Bytes(data, size);
    // Whatever magic the file has is the one asked for, so the directory is always read.
    const std::string_view magic =
        size >= 4 ? std::string_view(reinterpret_cast<const char*>(data), 4) : std::string_view("MCPX");
    ChunkFileError error = ChunkFileError::None;
    const auto file = ChunkFile::Parse(bytes, magic, error);
    if (!file) {
        FUZZ_CHECK(error != ChunkFileError::None);
        return 0;
    }
    for (const ChunkEntry& entry : file->Entries()) {
        const auto chunk = file->Bytes(entry);
        if (!chunk)
            continue;
        FUZZ_CHECK(chunk->data() >= bytes.data() && chunk->data() + chunk->size() <= bytes.data() + size);
        // A chunk's own bytes are the start of its bytes (each look walks the
        // directory, so only a directory of a usual size is walked for all).
        if (file->Entries().size() <= 256) {
            const auto own = file->OwnBytes(entry);
            FUZZ_CHECK(own && own->data() == chunk->data() && own->size() <= chunk->size());
        }
        for (const uint16_t known : {uint16_t(8), uint16_t(24)}) {
            ListChunkError listError = ListChunkError::None;
            const auto list = ParseListChunk(*chunk, known, 100000, listError);
            if (!list)
                continue;
            for (uint32_t i = 0; i < list->count; ++i) {
                const auto record = list->Record(i);
                FUZZ_CHECK(record.size() == list->recordSize);
                FUZZ_CHECK(record.data() + record.size() <= chunk->data() + chunk->size());
            }
        }
    }
    file->Find("BODY");
    return 0;
}
