#include "gl/QtGLFunctionTable.h"

#include <QOpenGLContext>

namespace gl {

namespace {

template <typename Fn> bool Resolve(QOpenGLContext& context, const char* name, Fn*& out)
{
    out = reinterpret_cast<Fn*>(context.getProcAddress(name));
    return out != nullptr;
}

} // namespace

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
    void (*bindBuffer)(Enum, unsigned) = nullptr;
    void (*texCoordPointer)(int, Enum, int, const void*) = nullptr;
    void (*colorPointer)(int, Enum, int, const void*) = nullptr;
    void (*vertexPointer)(int, Enum, int, const void*) = nullptr;
    void (*drawArrays)(Enum, int, int) = nullptr;
    const bool ok = Resolve(context, "glBegin", begin) && Resolve(context, "glEnd", end) &&
                    Resolve(context, "glVertex3f", vertex3f) && Resolve(context, "glColor3f", color3f) &&
                    Resolve(context, "glColor3ub", color3ub) && Resolve(context, "glTexCoord2f", texCoord2f) &&
                    Resolve(context, "glEnable", enable) && Resolve(context, "glDisable", disable) &&
                    Resolve(context, "glBindTexture", bindTexture) && Resolve(context, "glNewList", newList) &&
                    Resolve(context, "glEndList", endList) && Resolve(context, "glCallList", callList) &&
                    Resolve(context, "glEnableClientState", enableClientState) &&
                    Resolve(context, "glBindBuffer", bindBuffer) &&
                    Resolve(context, "glTexCoordPointer", texCoordPointer) &&
                    Resolve(context, "glColorPointer", colorPointer) &&
                    Resolve(context, "glVertexPointer", vertexPointer) &&
                    Resolve(context, "glDrawArrays", drawArrays);
    if (!ok) {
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
    return true;
}

} // namespace gl
