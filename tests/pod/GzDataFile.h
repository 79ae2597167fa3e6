#pragma once

// Pods of the test data kept gzip-compressed (a pod the editor wrote, with
// its terrain files, packs to a fiftieth of its size), read back whole.
// The programs that include this link zlib.

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace podtest {

// The uncompressed bytes of a .gz file of the test data; empty when it cannot be read.
inline std::vector<uint8_t> ReadGzDataFile(const std::string& name)
{
    const std::string path = std::string(ORMEL_TEST_DATA) + "/" + name;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return {};
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    int read = 0;
    while ((read = gzread(file, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    const bool whole = read == 0;
    gzclose(file);
    return whole ? bytes : std::vector<uint8_t>();
}

} // namespace podtest
