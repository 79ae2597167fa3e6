#pragma once

// The OpenGL entry points the renderer calls, as a table: the program fills it
// from its Qt context, tests with a recorder, so that the order of calls can be
// checked without a context. No GL header is needed to use it.

#include <cstdint>
#include <functional>

namespace gl {

// The few GL enumerants the renderer passes, with their GL values.
constexpr unsigned kPoints = 0x0000;
constexpr unsigned kLines = 0x0001;
constexpr unsigned kLineStrip = 0x0003;
constexpr unsigned kTriangles = 0x0004;
constexpr unsigned kTriangleStrip = 0x0005;
constexpr unsigned kTriangleFan = 0x0006;
constexpr unsigned kQuads = 0x0007;
constexpr unsigned kTexture2D = 0x0DE1;
constexpr unsigned kFloat = 0x1406;
constexpr unsigned kArrayBuffer = 0x8892;
constexpr unsigned kVertexArray = 0x8074;
constexpr unsigned kColorArray = 0x8076;
constexpr unsigned kTextureCoordArray = 0x8078;
constexpr unsigned kCompile = 0x1300;

struct FunctionTable
{
    std::function<void(unsigned mode)> begin;
    std::function<void()> end;
    std::function<void(float x, float y, float z)> vertex3f;
    std::function<void(float r, float g, float b)> color3f;
    std::function<void(uint8_t r, uint8_t g, uint8_t b)> color3ub;
    std::function<void(float s, float t)> texCoord2f;
    std::function<void(unsigned cap)> enable;
    std::function<void(unsigned cap)> disable;
    std::function<void(unsigned target, unsigned texture)> bindTexture;
    std::function<void(unsigned list, unsigned mode)> newList;
    std::function<void()> endList;
    std::function<void(unsigned list)> callList;
    std::function<void(unsigned array)> enableClientState;
    std::function<void(unsigned target, unsigned buffer)> bindBuffer;
    std::function<void(int size, unsigned type, int stride, const void* pointer)> texCoordPointer;
    std::function<void(int size, unsigned type, int stride, const void* pointer)> colorPointer;
    std::function<void(int size, unsigned type, int stride, const void* pointer)> vertexPointer;
    std::function<void(unsigned mode, int first, int count)> drawArrays;
};

// The table the counting wrappers call; null means no GL calls are made (the
// counting still happens).
void SetFunctionTable(const FunctionTable* table);
const FunctionTable* GetFunctionTable();

} // namespace gl
