/*
 * Looks up OpenGL entry points by name in a Qt context and stores them as the callables of a
 * FunctionTable. FillFunctionTable first gathers the 42 required pointers in locals and copies
 * them over only when all were found. It then adds the optional entries, singly or in groups that
 * are of use only as a whole, partly through FillOverlayEntries and FillShaderEntries. Every
 * lookup goes through Resolve. QtGlDevice calls it with the current context and fills its table
 * again after a change of context.
 */
#include "gl/QtGLFunctionTable.h"

#include <QOpenGLContext>

namespace gl {

namespace {

// Looks up one entry point. Fn is deduced from the pointer passed in, so the declaration of the
// caller's local is the sole source of the signature. A name that is not found leaves out null and
// gives false, which lets callers chain lookups with && or guard a single assignment.
template <typename Fn> bool Resolve(QOpenGLContext& context, const char* name, Fn*& out)
{
    // The cast is not checked against GL's real prototype: a wrong parameter type in a local
    // declaration still compiles and then breaks the call at run time.
    out = reinterpret_cast<Fn*>(context.getProcAddress(name));
    return out != nullptr;
}

// Entries of the overlays, bitmap text, statistics and markers: each set when
// the context has it.
void FillOverlayEntries(QOpenGLContext& context, FunctionTable& table)
{
    using Enum = unsigned;
    // The locals spell GL's types in plain C++: unsigned for GLenum and GLuint, int for GLint and
    // GLsizei, unsigned char for GLboolean. Keep to this when adding an entry.
    void (*pushAttrib)(Enum) = nullptr;
    void (*popAttrib)() = nullptr;
    void (*pushMatrix)() = nullptr;
    void (*popMatrix)() = nullptr;
    void (*lineWidth)(float) = nullptr;
    void (*pointSize)(float) = nullptr;
    void (*blendFunc)(Enum, Enum) = nullptr;
    void (*color4f)(float, float, float, float) = nullptr;
    void (*color4ub)(uint8_t, uint8_t, uint8_t, uint8_t) = nullptr;
    void (*rasterPos2i)(int, int) = nullptr;
    void (*listBase)(unsigned) = nullptr;
    void (*callLists)(int, Enum, const void*) = nullptr;
    void (*bitmap)(int, int, float, float, float, float, const uint8_t*) = nullptr;
    void (*recti)(int, int, int, int) = nullptr;
    void (*getDoublev)(Enum, double*) = nullptr;
    void (*getFloatv)(Enum, float*) = nullptr;
    void (*finish)() = nullptr;
    void (*polygonMode)(Enum, Enum) = nullptr;
    unsigned char (*isEnabled)(Enum) = nullptr;
    void (*materialfv)(Enum, Enum, const float*) = nullptr;
    void (*polygonOffset)(float, float) = nullptr;
    // These lookups are independent: a missing name leaves its table entry untouched and the next
    // one is still tried. Code that uses these entries has to test for them, since
    // FillFunctionTable returns true whatever is found here.
    if (Resolve(context, "glPushAttrib", pushAttrib))
        table.pushAttrib = pushAttrib;
    if (Resolve(context, "glPopAttrib", popAttrib))
        table.popAttrib = popAttrib;
    if (Resolve(context, "glPushMatrix", pushMatrix))
        table.pushMatrix = pushMatrix;
    if (Resolve(context, "glPopMatrix", popMatrix))
        table.popMatrix = popMatrix;
    if (Resolve(context, "glLineWidth", lineWidth))
        table.lineWidth = lineWidth;
    if (Resolve(context, "glPointSize", pointSize))
        table.pointSize = pointSize;
    if (Resolve(context, "glBlendFunc", blendFunc))
        table.blendFunc = blendFunc;
    if (Resolve(context, "glColor4f", color4f))
        table.color4f = color4f;
    if (Resolve(context, "glColor4ub", color4ub))
        table.color4ub = color4ub;
    if (Resolve(context, "glRasterPos2i", rasterPos2i))
        table.rasterPos2i = rasterPos2i;
    if (Resolve(context, "glListBase", listBase))
        table.listBase = listBase;
    if (Resolve(context, "glCallLists", callLists))
        table.callLists = callLists;
    if (Resolve(context, "glBitmap", bitmap))
        table.bitmap = bitmap;
    if (Resolve(context, "glRecti", recti))
        table.recti = recti;
    if (Resolve(context, "glGetDoublev", getDoublev))
        table.getDoublev = getDoublev;
    if (Resolve(context, "glGetFloatv", getFloatv))
        table.getFloatv = getFloatv;
    if (Resolve(context, "glFinish", finish))
        table.finish = finish;
    if (Resolve(context, "glPolygonMode", polygonMode))
        table.polygonMode = polygonMode;
    if (Resolve(context, "glPolygonOffset", polygonOffset))
        table.polygonOffset = polygonOffset;
    // GL answers with a byte in which nonzero means true; the wrapper turns it into a bool. The
    // pointer is captured by value because the local is gone once this function returns.
    if (Resolve(context, "glIsEnabled", isEnabled))
        table.isEnabled = [isEnabled](unsigned cap) { return isEnabled(cap) != 0; };
    if (Resolve(context, "glMaterialfv", materialfv))
        table.materialfv = materialfv;
}

// The GL 2.0 shader entries, multitexturing and partial uploads of the
// detail-map look: all 21 shader entries or none, the other two each when present.
void FillShaderEntries(QOpenGLContext& context, FunctionTable& table)
{
    using Enum = unsigned;
    unsigned (*createShader)(Enum) = nullptr;
    void (*shaderSource)(unsigned, int, const char* const*, const int*) = nullptr;
    void (*compileShader)(unsigned) = nullptr;
    void (*getShaderiv)(unsigned, Enum, int*) = nullptr;
    void (*getShaderInfoLog)(unsigned, int, int*, char*) = nullptr;
    unsigned (*createProgram)() = nullptr;
    void (*attachShader)(unsigned, unsigned) = nullptr;
    void (*linkProgram)(unsigned) = nullptr;
    void (*getProgramiv)(unsigned, Enum, int*) = nullptr;
    void (*getProgramInfoLog)(unsigned, int, int*, char*) = nullptr;
    void (*useProgram)(unsigned) = nullptr;
    int (*getUniformLocation)(unsigned, const char*) = nullptr;
    void (*uniform1i)(int, int) = nullptr;
    void (*uniform1f)(int, float) = nullptr;
    void (*uniform2f)(int, float, float) = nullptr;
    void (*uniform3f)(int, float, float, float) = nullptr;
    void (*uniformMatrix3fv)(int, int, unsigned char, const float*) = nullptr;
    void (*deleteShader)(unsigned) = nullptr;
    void (*deleteProgram)(unsigned) = nullptr;
    void (*activeTexture)(Enum) = nullptr;
    void (*uniform4f)(int, float, float, float, float) = nullptr;
    // The chain stops at the first name not found and leaves the later pointers null, so these
    // locals may be used only when all is true. glActiveTexture belongs to the group too: a
    // context without it gets none of the shader entries.
    const bool all =
        Resolve(context, "glCreateShader", createShader) && Resolve(context, "glShaderSource", shaderSource) &&
        Resolve(context, "glCompileShader", compileShader) && Resolve(context, "glGetShaderiv", getShaderiv) &&
        Resolve(context, "glGetShaderInfoLog", getShaderInfoLog) &&
        Resolve(context, "glCreateProgram", createProgram) && Resolve(context, "glAttachShader", attachShader) &&
        Resolve(context, "glLinkProgram", linkProgram) && Resolve(context, "glGetProgramiv", getProgramiv) &&
        Resolve(context, "glGetProgramInfoLog", getProgramInfoLog) &&
        Resolve(context, "glUseProgram", useProgram) &&
        Resolve(context, "glGetUniformLocation", getUniformLocation) &&
        Resolve(context, "glUniform1i", uniform1i) && Resolve(context, "glUniform1f", uniform1f) &&
        Resolve(context, "glUniform2f", uniform2f) && Resolve(context, "glUniform3f", uniform3f) &&
        Resolve(context, "glUniformMatrix3fv", uniformMatrix3fv) &&
        Resolve(context, "glDeleteShader", deleteShader) && Resolve(context, "glDeleteProgram", deleteProgram) &&
        Resolve(context, "glActiveTexture", activeTexture) && Resolve(context, "glUniform4f", uniform4f);
    // No shader entry is written before this test, so a partial set never reaches the table. Given
    // an empty table to start with, a caller can test one of these entries and conclude for the
    // other 20.
    if (all) {
        table.createShader = createShader;
        table.shaderSource = shaderSource;
        table.compileShader = compileShader;
        table.getShaderiv = getShaderiv;
        table.getShaderInfoLog = getShaderInfoLog;
        table.createProgram = createProgram;
        table.attachShader = attachShader;
        table.linkProgram = linkProgram;
        table.getProgramiv = getProgramiv;
        table.getProgramInfoLog = getProgramInfoLog;
        table.useProgram = useProgram;
        table.getUniformLocation = getUniformLocation;
        table.uniform1i = uniform1i;
        table.uniform1f = uniform1f;
        table.uniform2f = uniform2f;
        table.uniform3f = uniform3f;
        // This entry takes transpose as a bool, GL as a byte. With false GL reads m column by
        // column, with true row by row. count is the number of matrices, each of nine floats.
        table.uniformMatrix3fv = [uniformMatrix3fv](int location, int count, bool transpose, const float* m) {
            uniformMatrix3fv(location, count, transpose ? 1 : 0, m);
        };
        table.deleteShader = deleteShader;
        table.deleteProgram = deleteProgram;
        table.activeTexture = activeTexture;
        table.uniform4f = uniform4f;
    }
    // These two do not depend on the shader group, so they are looked up even when all is false.
    void (*texSubImage2D)(Enum, int, int, int, int, int, Enum, Enum, const void*) = nullptr;
    void (*texParameterf)(Enum, Enum, float) = nullptr;
    if (Resolve(context, "glTexSubImage2D", texSubImage2D))
        table.texSubImage2D = texSubImage2D;
    if (Resolve(context, "glTexParameterf", texParameterf))
        table.texParameterf = texParameterf;
}

} // namespace

// Works in three steps: look up the required names into locals, give up with a cleared table if
// one is missing, then copy the pointers and try the optional names. A true result vouches for the
// required entries alone; the optional ones must be tested before use.
bool FillFunctionTable(QOpenGLContext& context, FunctionTable& table)
{
    using Enum = unsigned;
    void (*begin)(Enum) = nullptr;
    void (*end)() = nullptr;
    void (*vertex3f)(float, float, float) = nullptr;
    void (*color3f)(float, float, float) = nullptr;
    void (*color3ub)(uint8_t, uint8_t, uint8_t) = nullptr;
    void (*texCoord2f)(float, float) = nullptr;
    void (*enable)(Enum) = nullptr;
    void (*disable)(Enum) = nullptr;
    void (*bindTexture)(Enum, unsigned) = nullptr;
    void (*newList)(unsigned, Enum) = nullptr;
    void (*endList)() = nullptr;
    void (*callList)(unsigned) = nullptr;
    void (*enableClientState)(Enum) = nullptr;
    // glBindBuffer is required although the calls that create and fill buffers are optional
    // further down. While a buffer is bound to GL_ARRAY_BUFFER, the three pointer calls below read
    // their last argument as a byte offset into it; with buffer 0 bound they read it as a memory
    // address.
    void (*bindBuffer)(Enum, unsigned) = nullptr;
    void (*texCoordPointer)(int, Enum, int, const void*) = nullptr;
    void (*colorPointer)(int, Enum, int, const void*) = nullptr;
    void (*vertexPointer)(int, Enum, int, const void*) = nullptr;
    void (*drawArrays)(Enum, int, int) = nullptr;
    const bool ok =
        Resolve(context, "glBegin", begin) && Resolve(context, "glEnd", end) &&
        Resolve(context, "glVertex3f", vertex3f) && Resolve(context, "glColor3f", color3f) &&
        Resolve(context, "glColor3ub", color3ub) && Resolve(context, "glTexCoord2f", texCoord2f) &&
        Resolve(context, "glEnable", enable) && Resolve(context, "glDisable", disable) &&
        Resolve(context, "glBindTexture", bindTexture) && Resolve(context, "glNewList", newList) &&
        Resolve(context, "glEndList", endList) && Resolve(context, "glCallList", callList) &&
        Resolve(context, "glEnableClientState", enableClientState) &&
        Resolve(context, "glBindBuffer", bindBuffer) &&
        Resolve(context, "glTexCoordPointer", texCoordPointer) &&
        Resolve(context, "glColorPointer", colorPointer) &&
        Resolve(context, "glVertexPointer", vertexPointer) && Resolve(context, "glDrawArrays", drawArrays);
    void (*genTextures)(int, unsigned*) = nullptr;
    void (*deleteTextures)(int, const unsigned*) = nullptr;
    void (*texParameteri)(Enum, Enum, int) = nullptr;
    void (*texImage2D)(Enum, int, int, int, int, int, Enum, Enum, const void*) = nullptr;
    void (*texEnvi)(Enum, Enum, int) = nullptr;
    void (*pixelStorei)(Enum, int) = nullptr;
    unsigned (*genLists)(int) = nullptr;
    void (*deleteLists)(unsigned, int) = nullptr;
    void (*viewport)(int, int, int, int) = nullptr;
    void (*matrixMode)(Enum) = nullptr;
    void (*loadIdentity)() = nullptr;
    void (*loadMatrixf)(const float*) = nullptr;
    // glFrustum, glOrtho and glDepthRange take doubles, unlike glLoadMatrixf and the colour calls.
    // Declared with float they would still compile but receive wrong values.
    void (*frustum)(double, double, double, double, double, double) = nullptr;
    void (*ortho)(double, double, double, double, double, double) = nullptr;
    void (*clearColor)(float, float, float, float) = nullptr;
    void (*clear)(unsigned) = nullptr;
    void (*depthMask)(unsigned char) = nullptr;
    void (*depthFunc)(Enum) = nullptr;
    void (*depthRange)(double, double) = nullptr;
    void (*hint)(Enum, Enum) = nullptr;
    void (*alphaFunc)(Enum, float) = nullptr;
    void (*flush)() = nullptr;
    void (*getIntegerv)(Enum, int*) = nullptr;
    const unsigned char* (*getString)(Enum) = nullptr;
    // These 24 names and the 18 above make up the required set. A new required call needs a local,
    // a place in one of the two chains and an assignment below; without the place in a chain, a
    // null pointer could reach the table.
    const bool ok2 =
        Resolve(context, "glGenTextures", genTextures) &&
        Resolve(context, "glDeleteTextures", deleteTextures) &&
        Resolve(context, "glTexParameteri", texParameteri) && Resolve(context, "glTexImage2D", texImage2D) &&
        Resolve(context, "glTexEnvi", texEnvi) && Resolve(context, "glPixelStorei", pixelStorei) &&
        Resolve(context, "glGenLists", genLists) && Resolve(context, "glDeleteLists", deleteLists) &&
        Resolve(context, "glViewport", viewport) && Resolve(context, "glMatrixMode", matrixMode) &&
        Resolve(context, "glLoadIdentity", loadIdentity) && Resolve(context, "glLoadMatrixf", loadMatrixf) &&
        Resolve(context, "glFrustum", frustum) && Resolve(context, "glOrtho", ortho) &&
        Resolve(context, "glClearColor", clearColor) && Resolve(context, "glClear", clear) &&
        Resolve(context, "glDepthMask", depthMask) && Resolve(context, "glDepthFunc", depthFunc) &&
        Resolve(context, "glDepthRange", depthRange) && Resolve(context, "glHint", hint) &&
        Resolve(context, "glAlphaFunc", alphaFunc) && Resolve(context, "glFlush", flush) &&
        Resolve(context, "glGetIntegerv", getIntegerv) && Resolve(context, "glGetString", getString);
    // Clearing also drops whatever the table held before the call, so no pointer from an earlier
    // context outlives a failed fill. Returning here skips the optional lookups as well.
    if (!ok || !ok2) {
        table = FunctionTable{};
        return false;
    }
    table.begin = begin;
    table.end = end;
    table.vertex3f = vertex3f;
    table.color3f = color3f;
    table.color3ub = color3ub;
    table.texCoord2f = texCoord2f;
    table.enable = enable;
    table.disable = disable;
    table.bindTexture = bindTexture;
    table.newList = newList;
    table.endList = endList;
    table.callList = callList;
    table.enableClientState = enableClientState;
    table.bindBuffer = bindBuffer;
    table.texCoordPointer = texCoordPointer;
    table.colorPointer = colorPointer;
    table.vertexPointer = vertexPointer;
    table.drawArrays = drawArrays;
    table.genTextures = genTextures;
    table.deleteTextures = deleteTextures;
    table.texParameteri = texParameteri;
    table.texImage2D = texImage2D;
    table.texEnvi = texEnvi;
    table.pixelStorei = pixelStorei;
    table.genLists = genLists;
    table.deleteLists = deleteLists;
    table.viewport = viewport;
    table.matrixMode = matrixMode;
    table.loadIdentity = loadIdentity;
    table.loadMatrixf = loadMatrixf;
    table.frustum = frustum;
    table.ortho = ortho;
    table.clearColor = clearColor;
    table.clear = clear;
    // A GLboolean of 1 lets depth writes through and 0 blocks them. glClear obeys this mask too,
    // so depth writing must be on when the depth buffer is cleared.
    table.depthMask = [depthMask](bool write) { depthMask(write ? 1 : 0); };
    table.depthFunc = depthFunc;
    table.depthRange = depthRange;
    table.hint = hint;
    table.alphaFunc = alphaFunc;
    table.flush = flush;
    table.getIntegerv = getIntegerv;
    // GL returns unsigned bytes; the cast gives callers ordinary C text. The null that GL returns
    // on an error passes through, so callers must test for it before making a string.
    table.getString = [getString](unsigned name) { return reinterpret_cast<const char*>(getString(name)); };
    // Optional: without them the terrain is compiled into display lists.
    void (*genBuffers)(int, unsigned*) = nullptr;
    void (*deleteBuffers)(int, const unsigned*) = nullptr;
    // The size is GLsizeiptr, a signed integer as wide as a pointer, not the int that serves for
    // sizes elsewhere here.
    void (*bufferData)(Enum, std::ptrdiff_t, const void*, Enum) = nullptr;
    unsigned (*getError)() = nullptr;
    // All three or none: a buffer that can be created but not filled or freed is of no use.
    // glBindBuffer needs no test here, as it was found among the required names.
    if (Resolve(context, "glGenBuffers", genBuffers) && Resolve(context, "glDeleteBuffers", deleteBuffers) &&
        Resolve(context, "glBufferData", bufferData)) {
        table.genBuffers = genBuffers;
        table.deleteBuffers = deleteBuffers;
        table.bufferData = bufferData;
    }
    // Kept apart from the buffer group, so that a missing glGetError does not cost the buffer
    // objects.
    if (Resolve(context, "glGetError", getError))
        table.getError = getError;
    FillOverlayEntries(context, table);
    // Optional: grid lines, client arrays, clip planes, lighting tint, texture combining.
    void (*disableClientState)(Enum) = nullptr;
    // GL transforms the plane by the inverse of the modelview matrix in force at the call, so
    // callers set that matrix first.
    void (*clipPlane)(Enum, const double*) = nullptr;
    void (*lightModelfv)(Enum, const float*) = nullptr;
    void (*colorMaterial)(Enum, Enum) = nullptr;
    void (*texEnvfv)(Enum, Enum, const float*) = nullptr;
    void (*getTexEnviv)(Enum, Enum, int*) = nullptr;
    void (*getTexEnvfv)(Enum, Enum, float*) = nullptr;
    // Each of these seven stands alone. glDisableClientState is optional while glEnableClientState
    // is required, so code that switches an array off again has to test for it.
    if (Resolve(context, "glDisableClientState", disableClientState))
        table.disableClientState = disableClientState;
    if (Resolve(context, "glClipPlane", clipPlane))
        table.clipPlane = clipPlane;
    if (Resolve(context, "glLightModelfv", lightModelfv))
        table.lightModelfv = lightModelfv;
    if (Resolve(context, "glColorMaterial", colorMaterial))
        table.colorMaterial = colorMaterial;
    if (Resolve(context, "glTexEnvfv", texEnvfv))
        table.texEnvfv = texEnvfv;
    if (Resolve(context, "glGetTexEnviv", getTexEnviv))
        table.getTexEnviv = getTexEnviv;
    if (Resolve(context, "glGetTexEnvfv", getTexEnvfv))
        table.getTexEnvfv = getTexEnvfv;
    // Whether shaders can be used is not returned from here; it shows only in the table's entries.
    FillShaderEntries(context, table);
    // Optional: fog-volume meshes (slice lists are recompiled when glIsList is missing).
    unsigned char (*isList)(unsigned) = nullptr;
    // The 16-bit pattern is read from its lowest bit, each bit repeated factor times: factor 2
    // with 0x00FF draws 16 pixels and leaves 16 blank.
    void (*lineStipple)(int, unsigned short) = nullptr;
    if (Resolve(context, "glIsList", isList))
        table.isList = [isList](unsigned list) { return isList(list) != 0; };
    if (Resolve(context, "glLineStipple", lineStipple))
        table.lineStipple = lineStipple;
    void (*texCoord4f)(float, float, float, float) = nullptr;
    unsigned char (*isTexture)(unsigned) = nullptr;
    void (*shadeModel)(Enum) = nullptr;
    if (Resolve(context, "glTexCoord4f", texCoord4f))
        table.texCoord4f = texCoord4f;
    // glIsTexture gives false for a name that glGenTextures has returned but that was never bound,
    // so false does not mean that the name is free.
    if (Resolve(context, "glIsTexture", isTexture))
        table.isTexture = [isTexture](unsigned texture) { return isTexture(texture) != 0; };
    if (Resolve(context, "glShadeModel", shadeModel))
        table.shadeModel = shadeModel;
    return true;
}

} // namespace gl
