#pragma once

// The GLSL 1.10 sources of the detail-map look (gl/GLDetailState.h).

namespace gl {

const char* DetailVertexShaderSource();
const char* DetailTerrainShaderSource();
const char* DetailWaterShaderSource();

} // namespace gl
