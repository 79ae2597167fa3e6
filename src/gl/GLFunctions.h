/*
 * Lets drawing code issue OpenGL calls through replaceable std::function slots, with the enumerant
 * values spelled out as plain unsigned constants. A caller names a slot by its member pointer, as
 * in Gl(&gl::FunctionTable::enable, gl::kBlend), and the call goes to the table last given to
 * SetFunctionTable. That table is process-wide state, so it has to be set before drawing is
 * expected to reach GL. Slots start out empty, and several groups of them may stay so, which turns
 * the feature that depends on them off instead of failing.
 */
#pragma once

// The OpenGL entry points the renderer calls, as a table: the program fills it
// from its Qt context, tests with a recorder, so that the order of calls can be
// checked without a context. No GL header is needed to use it.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace gl {

// The few GL enumerants the renderer passes, with their GL values.
constexpr unsigned kPoints = 0x0000;
// Takes vertices in pairs, each pair a separate segment; an odd last vertex draws nothing. The
// strip below joins each vertex to the one before it instead.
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
// The mode for newList that records calls without executing them; the picture changes only when
// the list is called.
constexpr unsigned kCompile = 0x1300;
constexpr unsigned kCullFace = 0x0B44;
constexpr unsigned kLighting = 0x0B50;
constexpr unsigned kDepthTest = 0x0B71;
constexpr unsigned kAlphaTest = 0x0BC0;
// Lets a fragment at equal depth pass, so a second pass over the same geometry is not rejected by
// the depths of the first.
constexpr unsigned kLequal = 0x0203;
constexpr unsigned kGreater = 0x0204;
constexpr unsigned kPerspectiveCorrectionHint = 0x0C50;
constexpr unsigned kNicest = 0x1102;
constexpr unsigned kTextureEnv = 0x2300;
constexpr unsigned kTextureEnvMode = 0x2200;
constexpr unsigned kReplace = 0x1E01;
constexpr unsigned kTextureMagFilter = 0x2800;
constexpr unsigned kTextureMinFilter = 0x2801;
constexpr unsigned kTextureWrapS = 0x2802;
constexpr unsigned kTextureWrapT = 0x2803;
constexpr unsigned kLinear = 0x2601;
// A minifying filter that reads mipmap levels: a texture without its full set of levels is
// incomplete under it and samples as if texturing were off.
constexpr unsigned kLinearMipmapNearest = 0x2701;
constexpr unsigned kClampToEdge = 0x812F;
constexpr unsigned kRGBA = 0x1908;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kModelview = 0x1700;
constexpr unsigned kProjection = 0x1701;
// The buffer bits serve two calls: clear takes them as the buffers to wipe, pushAttrib as the
// state groups to save.
constexpr unsigned kColorBufferBit = 0x4000;
constexpr unsigned kDepthBufferBit = 0x0100;
constexpr unsigned kVersion = 0x1F02;
constexpr unsigned kExtensions = 0x1F03;
constexpr unsigned kDepthBits = 0x0D56;
// Rows of pixel data start on multiples of this many bytes, 4 by default. A luminance image 5
// pixels wide has 5-byte rows, which GL would read 8 bytes apart unless the alignment is set to 1.
constexpr unsigned kUnpackAlignment = 0x0CF5;
constexpr unsigned kStaticDraw = 0x88E4;
// Overlays, bitmap text, frame statistics, water and the course and sun marks.
constexpr unsigned kLineLoop = 0x0002;
// The bits from here to kTextureBit are masks for pushAttrib and are combined with |. State
// outside the chosen groups is not brought back by popAttrib.
constexpr unsigned kCurrentBit = 0x00000001;
constexpr unsigned kPointBit = 0x00000002;
constexpr unsigned kLineBit = 0x00000004;
constexpr unsigned kPolygonBit = 0x00000008;
constexpr unsigned kLightingBit = 0x00000040;
constexpr unsigned kFogBit = 0x00000080;
constexpr unsigned kViewportBit = 0x00000800;
constexpr unsigned kEnableBit = 0x00002000;
constexpr unsigned kTextureBit = 0x00040000;
constexpr unsigned kBlend = 0x0BE2;
constexpr unsigned kLineSmooth = 0x0B20;
constexpr unsigned kPointSmooth = 0x0B10;
constexpr unsigned kFog = 0x0B60;
constexpr unsigned kStencilTest = 0x0B90;
constexpr unsigned kScissorTest = 0x0C11;
constexpr unsigned kPolygonOffsetFill = 0x8037;
constexpr unsigned kSrcAlpha = 0x0302;
constexpr unsigned kOneMinusSrcAlpha = 0x0303;
constexpr unsigned kFront = 0x0404;
constexpr unsigned kFrontAndBack = 0x0408;
constexpr unsigned kFill = 0x1B02;
constexpr unsigned kDiffuse = 0x1201;
constexpr unsigned kCurrentColor = 0x0B00;
// Asks getIntegerv for four values (x, y, width, height), so the receiving array needs room for
// four.
constexpr unsigned kViewportQuery = 0x0BA2;
// This query and the projection one write 16 values in column-major order, the layout loadMatrixf
// takes.
constexpr unsigned kModelviewMatrix = 0x0BA6;
constexpr unsigned kProjectionMatrix = 0x0BA7;
// Grid lines, clip planes, the lighting tint and texture combining of the terrain pass and the wrap border.
constexpr unsigned kSrcColor = 0x0300;
constexpr unsigned kModulate = 0x2100;
// Plane i is kClipPlane0 + i. The same value names the plane in clipPlane and switches it on
// through enable.
constexpr unsigned kClipPlane0 = 0x3000;
constexpr unsigned kColorMaterial = 0x0B57;
constexpr unsigned kLightModelAmbient = 0x0B53;
constexpr unsigned kAmbient = 0x1200;
constexpr unsigned kEmission = 0x1600;
constexpr unsigned kTextureEnvColor = 0x2201;
constexpr unsigned kTexture = 0x1702;
// The source, operand and combine settings below take effect only while the texture environment
// mode is this one.
constexpr unsigned kCombine = 0x8570;
constexpr unsigned kCombineRgb = 0x8571;
constexpr unsigned kCombineAlpha = 0x8572;
// Computes source0 * source2 + source1 * (1 - source2): with source2 at 0.25 the result is a
// quarter of source0 and three quarters of source1.
constexpr unsigned kInterpolate = 0x8575;
constexpr unsigned kConstant = 0x8576;
constexpr unsigned kSource0Rgb = 0x8580;
constexpr unsigned kSource1Rgb = 0x8581;
constexpr unsigned kSource2Rgb = 0x8582;
constexpr unsigned kSource0Alpha = 0x8588;
constexpr unsigned kOperand0Rgb = 0x8590;
constexpr unsigned kOperand1Rgb = 0x8591;
constexpr unsigned kOperand2Rgb = 0x8592;
constexpr unsigned kOperand0Alpha = 0x8598;
// Fog-volume meshes: the stippled extent outline.
constexpr unsigned kLineStipple = 0x0B24;

// Detail-map shaders and their textures.
constexpr unsigned kLuminance = 0x1909;
constexpr unsigned kLuminanceAlpha = 0x190A;
constexpr unsigned kNearest = 0x2600;
constexpr unsigned kLinearMipmapLinear = 0x2703;
constexpr unsigned kRepeat = 0x2901;
// A texture parameter, set before the upload: while it is on, changing the base level rebuilds the
// smaller levels.
constexpr unsigned kGenerateMipmap = 0x8191;
constexpr unsigned kTextureMaxAnisotropy = 0x84FE;
constexpr unsigned kMaxTextureMaxAnisotropy = 0x84FF;
constexpr unsigned kMaxTextureSize = 0x0D33;
constexpr unsigned kOne = 1;
constexpr unsigned kSmooth = 0x1D01;
// The low 20 bits, which cover each of the attribute masks above, the highest being kTextureBit at
// bit 18.
constexpr unsigned kAllAttribBits = 0x000FFFFF;
// Length in pixels of a row in client memory, for uploading part of a wider image; 0 means the
// rows are as wide as the upload.
constexpr unsigned kUnpackRowLength = 0x0CF2;
// Unit i is kTexture0 + i for activeTexture, whereas a sampler uniform takes the bare i.
constexpr unsigned kTexture0 = 0x84C0;
constexpr unsigned kFragmentShader = 0x8B30;
constexpr unsigned kVertexShader = 0x8B31;
constexpr unsigned kCompileStatus = 0x8B81;
constexpr unsigned kLinkStatus = 0x8B82;

struct FunctionTable
{
    // Opens a primitive that end closes. Between the two GL accepts little more than vertex data
    // such as colours and texture coordinates, so state and matrix changes belong before it.
    std::function<void(unsigned mode)> begin;
    std::function<void()> end;
    std::function<void(float x, float y, float z)> vertex3f;
    std::function<void(float r, float g, float b)> color3f;
    std::function<void(uint8_t r, uint8_t g, uint8_t b)> color3ub;
    std::function<void(float s, float t)> texCoord2f;
    // Optional: projective texture coordinates and the texture-name test of the previews.
    std::function<void(float s, float t, float r, float q)> texCoord4f;
    // False for a name that was generated but not yet bound, since the texture object comes into
    // being at its first bind.
    std::function<bool(unsigned texture)> isTexture;
    std::function<void(unsigned mode)> shadeModel;
    std::function<void(unsigned cap)> enable;
    std::function<void(unsigned cap)> disable;
    std::function<void(unsigned target, unsigned texture)> bindTexture;
    std::function<void(unsigned list, unsigned mode)> newList;
    std::function<void()> endList;
    std::function<void(unsigned list)> callList;
    std::function<void(unsigned array)> enableClientState;
    // While a buffer is bound to kArrayBuffer, the pointer argument of the array calls below is a
    // byte offset into it, not an address. Binding 0 goes back to client memory.
    std::function<void(unsigned target, unsigned buffer)> bindBuffer;
    std::function<void(int size, unsigned type, int stride, const void* pointer)> texCoordPointer;
    std::function<void(int size, unsigned type, int stride, const void* pointer)> colorPointer;
    std::function<void(int size, unsigned type, int stride, const void* pointer)> vertexPointer;
    std::function<void(unsigned mode, int first, int count)> drawArrays;
    std::function<void(int n, unsigned* textures)> genTextures;
    std::function<void(int n, const unsigned* textures)> deleteTextures;
    std::function<void(unsigned target, unsigned pname, int param)> texParameteri;
    std::function<void(unsigned target, int level, int internalFormat, int width, int height, int border,
                       unsigned format, unsigned type, const void* pixels)>
        texImage2D;
    std::function<void(unsigned target, unsigned pname, int param)> texEnvi;
    std::function<void(unsigned pname, int param)> pixelStorei;
    // Returns the first of `range` consecutive list names, or 0 when none could be made;
    // deleteLists takes the same pair of first name and count.
    std::function<unsigned(int range)> genLists;
    std::function<void(unsigned list, int range)> deleteLists;
    std::function<void(int x, int y, int width, int height)> viewport;
    std::function<void(unsigned mode)> matrixMode;
    std::function<void()> loadIdentity;
    std::function<void(const float* m)> loadMatrixf;
    std::function<void(double l, double r, double b, double t, double n, double f)> frustum;
    std::function<void(double l, double r, double b, double t, double n, double f)> ortho;
    std::function<void(float r, float g, float b, float a)> clearColor;
    std::function<void(unsigned mask)> clear;
    // Also governs clearing: with depth writes off, clear leaves the depth buffer as it was.
    std::function<void(bool write)> depthMask;
    std::function<void(unsigned func)> depthFunc;
    std::function<void(double nearValue, double farValue)> depthRange;
    std::function<void(unsigned target, unsigned mode)> hint;
    std::function<void(unsigned func, float ref)> alphaFunc;
    std::function<void()> flush;
    std::function<void(unsigned pname, int* data)> getIntegerv;
    std::function<const char*(unsigned name)> getString;
    // Buffer objects; may stay empty (the terrain then uses display lists).
    std::function<void(int n, unsigned* buffers)> genBuffers;
    std::function<void(int n, const unsigned* buffers)> deleteBuffers;
    std::function<void(unsigned target, std::ptrdiff_t size, const void* data, unsigned usage)> bufferData;
    // Returns one recorded error and resets it, so a caller who wants only later errors must first
    // read until it returns 0.
    std::function<unsigned()> getError;
    // Overlays, bitmap text, frame statistics, water and the course and sun
    // marks; a missing entry is skipped like any other.
    std::function<void(unsigned mask)> pushAttrib;
    std::function<void()> popAttrib;
    std::function<void()> pushMatrix;
    std::function<void()> popMatrix;
    std::function<void(float width)> lineWidth;
    std::function<void(float size)> pointSize;
    std::function<void(unsigned src, unsigned dst)> blendFunc;
    std::function<void(float r, float g, float b, float a)> color4f;
    std::function<void(uint8_t r, uint8_t g, uint8_t b, uint8_t a)> color4ub;
    // The position goes through the current matrices. If it falls outside the view volume it
    // becomes invalid, and bitmap then draws nothing until a valid one is set.
    std::function<void(int x, int y)> rasterPos2i;
    // Added to each number that callLists reads: with base 1000, the byte 65 calls list 1065.
    std::function<void(unsigned base)> listBase;
    std::function<void(int n, unsigned type, const void* lists)> callLists;
    // Takes one bit per pixel, bottom row first. After drawing, the raster position moves by
    // (xmove, ymove), which is how successive characters advance.
    std::function<void(int width, int height, float xorig, float yorig, float xmove, float ymove,
                       const uint8_t* bits)>
        bitmap;
    std::function<void(int x1, int y1, int x2, int y2)> recti;
    std::function<void(unsigned pname, double* data)> getDoublev;
    std::function<void(unsigned pname, float* data)> getFloatv;
    std::function<void()> finish;
    std::function<void(unsigned face, unsigned mode)> polygonMode;
    std::function<bool(unsigned cap)> isEnabled;
    std::function<void(unsigned face, unsigned pname, const float* params)> materialfv;
    // Depth offset of the cell colour washes.
    std::function<void(float factor, float units)> polygonOffset;
    // Grid lines, client arrays, clip planes, the lighting tint and texture
    // combining (terrain pass, wrap border); each may stay empty.
    std::function<void(unsigned array)> disableClientState;
    // The equation is transformed by the modelview matrix in force at the call, so the matrix must
    // be loaded first. Points where ax + by + cz + d is at least 0 are kept.
    std::function<void(unsigned plane, const double* equation)> clipPlane;
    std::function<void(unsigned pname, const float* params)> lightModelfv;
    std::function<void(unsigned face, unsigned mode)> colorMaterial;
    std::function<void(unsigned target, unsigned pname, const float* params)> texEnvfv;
    std::function<void(unsigned target, unsigned pname, int* params)> getTexEnviv;
    std::function<void(unsigned target, unsigned pname, float* params)> getTexEnvfv;
    // GL 2.0 shaders, multitexturing and partial texture uploads (the
    // detail-map look); each may stay empty, the look is then off.
    std::function<unsigned(unsigned type)> createShader;
    // A null `lengths` means that each string ends with a null character; GL copies the text
    // during the call.
    std::function<void(unsigned shader, int count, const char* const* strings, const int* lengths)> shaderSource;
    std::function<void(unsigned shader)> compileShader;
    std::function<void(unsigned shader, unsigned pname, int* params)> getShaderiv;
    std::function<void(unsigned shader, int size, int* length, char* log)> getShaderInfoLog;
    std::function<unsigned()> createProgram;
    std::function<void(unsigned program, unsigned shader)> attachShader;
    std::function<void(unsigned program)> linkProgram;
    std::function<void(unsigned program, unsigned pname, int* params)> getProgramiv;
    std::function<void(unsigned program, int size, int* length, char* log)> getProgramInfoLog;
    std::function<void(unsigned program)> useProgram;
    // Returns -1 for a name that is no active uniform, including one the linker dropped as unused;
    // the uniform calls silently ignore location -1.
    std::function<int(unsigned program, const char* name)> getUniformLocation;
    // Like the other uniform setters, it acts on the program in use, so useProgram has to come
    // first.
    std::function<void(int location, int v)> uniform1i;
    std::function<void(int location, float v)> uniform1f;
    std::function<void(int location, float x, float y)> uniform2f;
    std::function<void(int location, float x, float y, float z)> uniform3f;
    std::function<void(int location, int count, bool transpose, const float* m)> uniformMatrix3fv;
    // A shader still attached to a program is only marked for deletion and goes when it is
    // detached or the program is deleted.
    std::function<void(unsigned shader)> deleteShader;
    std::function<void(unsigned program)> deleteProgram;
    std::function<void(unsigned texture)> activeTexture;
    std::function<void(int location, float x, float y, float z, float w)> uniform4f;
    std::function<void(unsigned target, int level, int x, int y, int width, int height, unsigned format,
                       unsigned type, const void* pixels)>
        texSubImage2D;
    std::function<void(unsigned target, unsigned pname, float param)> texParameterf;
    // Fog-volume meshes: whether a cached slice list still exists, the extent outline's stipple.
    std::function<bool(unsigned list)> isList;
    std::function<void(int factor, uint16_t pattern)> lineStipple;
};

// The table the counting wrappers call; null means no GL calls are made (the
// counting still happens).
void SetFunctionTable(const FunctionTable* table);
// Can be null, so code that uses the table directly has to test the pointer and then the slot;
// calling an empty std::function throws.
const FunctionTable* GetFunctionTable();

} // namespace gl
