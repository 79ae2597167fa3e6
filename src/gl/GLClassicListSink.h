#pragma once

// The OpenGL side of the triangle sink: immediate-mode calls through the
// counting wrappers. Made on the stack around one replay of a triangle list.

#include "render/ClassicListSink.h"

#include <cstdint>

class GLClassicListSink : public ClassicListSink
{
public:
    // The flat colour: a palette entry 0x00RRGGBB.
    explicit GLClassicListSink(uint32_t flatColour = 0) : flatColour_(flatColour) {}

    void BindTexture(unsigned textureId) override;
    void BeginTriangles() override;
    void EndPrimitive() override;
    void EnableTexturing() override;
    void DisableTexturing() override;
    void SetFlatColour() override;
    void SetColour(float r, float g, float b) override;
    void SetTexCoord(float s, float t) override;
    void AddVertex(float x, float y, float z) override;

private:
    uint32_t flatColour_;
};
