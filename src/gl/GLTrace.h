#pragma once

// The renderer's trace lines: nothing in a release build unless a sink is
// installed (tests install one to see what was traced).

#include <functional>
#include <string>

namespace gl {

void SetTraceSink(std::function<void(const std::string&)> sink);
void Trace(const std::string& line);

} // namespace gl
