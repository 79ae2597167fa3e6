/*
 * Turns the replay of a triangle list into immediate-mode OpenGL calls: texture binds, primitive
 * starts and vertices go through the counting wrappers, while the remaining calls go straight to
 * the function table and are skipped if the table or the entry is null.
 */
#include "gl/GLClassicListSink.h"

#include "gl/GLCallStats.h"

namespace {

const gl::FunctionTable* Table()
{
    return gl::GetFunctionTable();
}

} // namespace

void GLClassicListSink::BindTexture(unsigned textureId)
{
    gl::CountedBindTexture(gl::kTexture2D, textureId);
}

void GLClassicListSink::BeginTriangles()
{
    gl::CountedBegin(gl::kTriangles);
}

void GLClassicListSink::EndPrimitive()
{
    if (Table() && Table()->end)
        Table()->end();
}

void GLClassicListSink::EnableTexturing()
{
    if (Table() && Table()->enable)
        Table()->enable(gl::kTexture2D);
}

void GLClassicListSink::DisableTexturing()
{
    if (Table() && Table()->disable)
        Table()->disable(gl::kTexture2D);
}

void GLClassicListSink::SetFlatColour()
{
    // Each cast keeps the low byte of the shifted value: 0x00FF8040 gives red 255, green 128 and
    // blue 64.
    if (Table() && Table()->color3ub)
        Table()->color3ub(uint8_t(flatColour_ >> 16), uint8_t(flatColour_ >> 8), uint8_t(flatColour_));
}

void GLClassicListSink::SetColour(float r, float g, float b)
{
    if (Table() && Table()->color3f)
        Table()->color3f(r, g, b);
}

void GLClassicListSink::SetTexCoord(float s, float t)
{
    if (Table() && Table()->texCoord2f)
        Table()->texCoord2f(s, t);
}

void GLClassicListSink::AddVertex(float x, float y, float z)
{
    gl::CountedVertex(x, y, z);
}
