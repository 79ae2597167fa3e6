#pragma once

// Fills the renderer's GL function table from a Qt OpenGL context (a
// compatibility profile, which has the immediate-mode and display-list calls).

#include "gl/GLFunctions.h"

class QOpenGLContext;

namespace gl {

// False when the context lacks one of the entry points; the table is then left empty.
bool FillFunctionTable(QOpenGLContext& context, FunctionTable& table);

} // namespace gl
