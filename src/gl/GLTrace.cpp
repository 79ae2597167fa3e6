/*
 * Hands each trace line to one process-wide sink, kept in a function-local static, or to stderr if
 * that is empty and NDEBUG is undefined.
 */
#include "gl/GLTrace.h"

#include <cstdio>

namespace gl {

namespace {
std::function<void(const std::string&)>& Sink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}
} // namespace

void SetTraceSink(std::function<void(const std::string&)> sink)
{
    Sink() = std::move(sink);
}

void Trace(const std::string& line)
{
    if (Sink()) {
        Sink()(line);
        return;
    }
#ifndef NDEBUG
    std::fprintf(stderr, "%s\n", line.c_str());
#endif
}

} // namespace gl
