#pragma once

// The abstract sink through which a list of textured, tinted triangles is
// replayed: the OpenGL renderer implements it with immediate-mode calls, tests
// with a recorder.

class ClassicListSink
{
public:
    virtual ~ClassicListSink() = default;
    virtual void BindTexture(unsigned textureId) = 0;
    virtual void BeginTriangles() = 0;
    virtual void EndPrimitive() = 0;
    virtual void EnableTexturing() = 0;
    virtual void DisableTexturing() = 0;
    // The sink's own flat colour becomes the current colour.
    virtual void SetFlatColour() = 0;
    virtual void SetColour(float r, float g, float b) = 0;
    virtual void SetTexCoord(float s, float t) = 0;
    virtual void AddVertex(float x, float y, float z) = 0;
};
