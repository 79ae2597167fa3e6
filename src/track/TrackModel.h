#pragma once

// One 3-D model of the track: a slot of the model table or the backdrop. It
// keeps the whole model file as read, because the pod takes it unchanged.
// The .BIN and LightWave parsers fill the vertices and facets.

#include "platform/Blob.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ModelVertex
{
    int32_t x = 0; // 1/128 ft
    int32_t z = 0;
    int32_t y = 0; // height
};

struct ModelFacet
{
    std::string textureName; // at most 31 characters; empty for no texture
    uint16_t kind = 0;       // the record opcode it came from
    uint16_t pointCount = 0; // 0..4
    int32_t vertices[4] = {0, 0, 0, 0};
    int16_t uv[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
};

class CTrackModel
{
public:
    static constexpr int kNameCapacity = 32;

    // Sets the name (31 characters) and drops the file and everything parsed from it.
    void Reset(std::string_view name);

    const std::string& GetName() const { return name_; }
    const platform::Blob& GetFileData() const { return file_; }
    std::size_t GetFileSize() const { return platform::BlobSize(file_); }
    int GetVertexCount() const { return static_cast<int>(vertices_.size()); }
    const ModelVertex* GetVertex(int n) const;
    int GetFacetCount() const { return static_cast<int>(facets_.size()); }
    const ModelFacet* GetFacet(int n) const;
    bool HasWarning() const { return !warning_.empty(); }
    const std::string& GetWarning() const { return warning_; }

    // The view's mesh built from this model; not owned here.
    void* displayMesh = nullptr;

protected:
    int32_t base_ = 0;
    std::string animationNames_;
    bool podSurfaceMesh_ = false;
    std::string name_;
    std::string sourcePath_;
    platform::Blob file_;
    std::vector<ModelVertex> vertices_;
    std::vector<ModelFacet> facets_;
    std::string warning_;
};
