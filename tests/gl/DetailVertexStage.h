#pragma once

// The detail shaders' vertex stage replayed on recorded calls: where on the
// ground a recorded vertex lands with the uniforms the hooks set. As the
// vertex program: eye = modelview x vertex; m = uEyeToModel x (eye - uEyeOrg);
// ground (ft) = m.xy x 32 / 4096 + uGridFt; model height (ft) = m.z x 32 / 4096.

#include "RecordingGL.h"

#include <array>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using Modelview = std::array<float, 16>; // column-major, as loaded

// The modelview in force at call index `at`: the matrices loaded, pushed and
// popped in modelview mode before it (the recording table logs no other
// matrix operations).
inline std::optional<Modelview> ModelviewAt(const RecordingGL& rec, std::size_t at)
{
    constexpr Modelview kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<Modelview> stack{kIdentity};
    bool modelview = true, loaded = false;
    std::size_t matrix = 0;
    for (std::size_t i = 0; i < at && i < rec.calls.size(); ++i) {
        const std::string& c = rec.calls[i];
        if (c.rfind("matrixmode ", 0) == 0) {
            modelview = c == "matrixmode 5888";
        } else if (c == "loadmatrix") {
            const std::vector<float>& m = rec.matrices.at(matrix++);
            if (modelview) {
                std::copy(m.begin(), m.end(), stack.back().begin());
                loaded = true;
            }
        } else if (modelview && c == "loadidentity") {
            stack.back() = kIdentity;
        } else if (modelview && c == "pushmatrix") {
            stack.push_back(stack.back());
        } else if (modelview && c == "popmatrix" && stack.size() > 1) {
            stack.pop_back();
        }
    }
    if (!loaded)
        return std::nullopt;
    return stack.back();
}

struct DetailVertexStage
{
    std::array<float, 9> eyeToModel{}; // column-major
    std::array<float, 3> eyeOrg{};
    std::array<float, 2> gridFt{};

    // The uniforms last set before call index `before`; none when one is missing.
    static std::optional<DetailVertexStage> FromUniforms(const RecordingGL& rec, std::size_t before)
    {
        auto last = [&](const std::string& name) -> std::vector<float> {
            const std::string prefix = "uniform " + name + " ";
            for (std::size_t i = std::min(before, rec.calls.size()); i-- > 0;)
                if (rec.calls[i].rfind(prefix, 0) == 0) {
                    std::istringstream in(rec.calls[i].substr(prefix.size()));
                    std::vector<float> values;
                    for (float v = 0; in >> v;)
                        values.push_back(v);
                    return values;
                }
            return {};
        };
        const std::vector<float> e = last("uEyeToModel"), o = last("uEyeOrg"), g = last("uGridFt");
        if (e.size() != 9 || o.size() != 3 || g.size() != 2)
            return std::nullopt;
        DetailVertexStage stage;
        std::copy(e.begin(), e.end(), stage.eyeToModel.begin());
        std::copy(o.begin(), o.end(), stage.eyeOrg.begin());
        std::copy(g.begin(), g.end(), stage.gridFt.begin());
        return stage;
    }

    // Ground x and z in feet and the model height in feet of a vertex.
    std::array<double, 3> Apply(const Modelview& m, const std::array<float, 3>& v) const
    {
        std::array<double, 3> d{};
        for (std::size_t i = 0; i < 3; ++i)
            d[i] = double(m[i]) * v[0] + double(m[4 + i]) * v[1] + double(m[8 + i]) * v[2] + double(m[12 + i]) -
                   double(eyeOrg[i]);
        std::array<double, 3> model{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                model[i] += double(eyeToModel[j * 3 + i]) * d[j];
        constexpr double kFtPerUnit = 32.0 / 4096.0;
        return {model[0] * kFtPerUnit + gridFt[0], model[1] * kFtPerUnit + gridFt[1], model[2] * kFtPerUnit};
    }
};

// The vertices logged from call `from` up to (not including) call `to`.
inline std::vector<std::array<float, 3>> VerticesBetween(const RecordingGL& rec, std::size_t from, std::size_t to)
{
    std::vector<std::array<float, 3>> out;
    for (std::size_t i = from; i < to && i < rec.calls.size(); ++i) {
        std::array<float, 3> v{};
        if (std::sscanf(rec.calls[i].c_str(), "vertex %f %f %f", &v[0], &v[1], &v[2]) == 3)
            out.push_back(v);
    }
    return out;
}
