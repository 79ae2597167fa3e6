#pragma once

// One call through the installed GL function table: nothing happens (and the
// result type's default comes back) when no table is installed or the entry
// is empty, so optional entry points need no checks at the call site.

#include "gl/GLFunctions.h"

#include <functional>
#include <utility>

template <typename Sig, typename... Args>
typename std::function<Sig>::result_type Gl(std::function<Sig> gl::FunctionTable::*fn, Args&&... args)
{
    const gl::FunctionTable* t = gl::GetFunctionTable();
    if (!t || !(t->*fn))
        return typename std::function<Sig>::result_type();
    return (t->*fn)(std::forward<Args>(args)...);
}
