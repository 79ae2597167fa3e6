/*
 * Splits the cost of GL calls from that of the code making them. Wrap copies a table of
 * std::function entries and passes each listed one to Time, which puts a timing closure around it;
 * the source table stays as it was. The closures share one running total: a caller clears it with
 * Reset, makes its calls through the wrapped copy and then reads Seconds. They hold a pointer to
 * the clock, so the clock must stay at its address for as long as the wrapped table is in use.
 */
#pragma once

// Times every call a GL function table makes: each entry of a copy of the
// table is wrapped so that the time spent inside the driver adds up, and the
// program's own time of a frame is the rest.

#include "gl/GLFunctions.h"

#include <chrono>
#include <functional>

namespace glbench {

class DriverClock
{
public:
    // A copy of the table whose every entry adds its time to this clock.
    gl::FunctionTable Wrap(const gl::FunctionTable& source)
    {
        gl::FunctionTable t = source;
        // An entry missing from this list still works, but its calls go unmeasured and count as
        // the program's own time, so a new table entry needs its line here.
        Time(t.begin);
        Time(t.end);
        Time(t.vertex3f);
        Time(t.color3f);
        Time(t.color3ub);
        Time(t.texCoord2f);
        Time(t.texCoord4f);
        Time(t.isTexture);
        Time(t.shadeModel);
        Time(t.enable);
        Time(t.disable);
        Time(t.bindTexture);
        Time(t.newList);
        Time(t.endList);
        Time(t.callList);
        Time(t.enableClientState);
        Time(t.bindBuffer);
        Time(t.texCoordPointer);
        Time(t.colorPointer);
        Time(t.vertexPointer);
        Time(t.drawArrays);
        Time(t.genTextures);
        Time(t.deleteTextures);
        Time(t.texParameteri);
        Time(t.texEnvi);
        Time(t.pixelStorei);
        Time(t.genLists);
        Time(t.deleteLists);
        Time(t.viewport);
        Time(t.matrixMode);
        Time(t.loadIdentity);
        Time(t.loadMatrixf);
        Time(t.frustum);
        Time(t.ortho);
        Time(t.clearColor);
        Time(t.clear);
        Time(t.depthMask);
        Time(t.depthFunc);
        Time(t.depthRange);
        Time(t.hint);
        Time(t.alphaFunc);
        Time(t.flush);
        Time(t.getIntegerv);
        Time(t.getString);
        Time(t.genBuffers);
        Time(t.deleteBuffers);
        Time(t.bufferData);
        Time(t.getError);
        Time(t.pushAttrib);
        Time(t.popAttrib);
        Time(t.pushMatrix);
        Time(t.popMatrix);
        Time(t.lineWidth);
        Time(t.pointSize);
        Time(t.blendFunc);
        Time(t.color4f);
        Time(t.color4ub);
        Time(t.rasterPos2i);
        Time(t.listBase);
        Time(t.callLists);
        Time(t.recti);
        Time(t.getDoublev);
        Time(t.getFloatv);
        Time(t.finish);
        Time(t.polygonMode);
        Time(t.isEnabled);
        Time(t.materialfv);
        Time(t.polygonOffset);
        Time(t.disableClientState);
        Time(t.clipPlane);
        Time(t.lightModelfv);
        Time(t.colorMaterial);
        Time(t.texEnvfv);
        Time(t.getTexEnviv);
        Time(t.getTexEnvfv);
        Time(t.createShader);
        Time(t.shaderSource);
        Time(t.compileShader);
        Time(t.getShaderiv);
        Time(t.getShaderInfoLog);
        Time(t.createProgram);
        Time(t.attachShader);
        Time(t.linkProgram);
        Time(t.getProgramiv);
        Time(t.getProgramInfoLog);
        Time(t.useProgram);
        Time(t.getUniformLocation);
        Time(t.uniform1i);
        Time(t.uniform1f);
        Time(t.uniform2f);
        Time(t.uniform3f);
        Time(t.uniformMatrix3fv);
        Time(t.deleteShader);
        Time(t.deleteProgram);
        Time(t.activeTexture);
        Time(t.uniform4f);
        Time(t.texParameterf);
        Time(t.isList);
        Time(t.lineStipple);
        Time(t.texImage2D);
        Time(t.bitmap);
        Time(t.texSubImage2D);
        return t;
    }
    // Driver time since the last Reset, or since construction: 0.002 means 2 ms.
    double Seconds() const { return seconds_; }
    void Reset() { seconds_ = 0.0; }

private:
    template <typename R, typename... A> void Time(std::function<R(A...)>& f)
    {
        // An empty entry stays empty, so testing it before a call gives the same answer as on the
        // source table.
        if (!f)
            return;
        // The old function moves into the closure before f takes the new one, so the wrapper calls
        // the original and not itself.
        f = [this, inner = std::move(f)](A... args) -> R {
            const auto start = std::chrono::steady_clock::now();
            // The destructor adds the time once inner has returned, which lets one body serve void
            // calls and calls with a result alike.
            struct Add
            {
                double& total;
                std::chrono::steady_clock::time_point start;
                ~Add()
                {
                    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                }
            } add{seconds_, start};
            return inner(args...);
        };
    }
    // A plain double without a lock: calls through the wrapped tables of one clock belong on one
    // thread.
    double seconds_ = 0.0;
};

} // namespace glbench
