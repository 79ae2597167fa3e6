#pragma once

// A GL function table that records every call as a line of text, installed for
// the life of the object; the counting layer's state is reset around it.

#include "gl/GLCallStats.h"
#include "gl/GLFunctions.h"

#include <cstdio>
#include <string>
#include <vector>

class RecordingGL
{
public:
    std::vector<std::string> calls;

    RecordingGL()
    {
        auto log = [this](std::string s) { calls.push_back(std::move(s)); };
        table_.begin = [log](unsigned mode) { log("begin " + std::to_string(mode)); };
        table_.end = [log] { log("end"); };
        table_.vertex3f = [log](float x, float y, float z) { log("vertex " + Num(x) + " " + Num(y) + " " + Num(z)); };
        table_.color3f = [log](float r, float g, float b) { log("color3f " + Num(r) + " " + Num(g) + " " + Num(b)); };
        table_.color3ub = [log](uint8_t r, uint8_t g, uint8_t b) {
            log("color3ub " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
        };
        table_.texCoord2f = [log](float s, float t) { log("texcoord " + Num(s) + " " + Num(t)); };
        table_.enable = [log](unsigned cap) { log("enable " + std::to_string(cap)); };
        table_.disable = [log](unsigned cap) { log("disable " + std::to_string(cap)); };
        table_.bindTexture = [log](unsigned target, unsigned id) {
            log("bind " + std::to_string(target) + " " + std::to_string(id));
        };
        table_.newList = [log](unsigned list, unsigned mode) {
            log("newlist " + std::to_string(list) + " " + std::to_string(mode));
        };
        table_.endList = [log] { log("endlist"); };
        table_.callList = [log](unsigned list) { log("calllist " + std::to_string(list)); };
        table_.enableClientState = [log](unsigned a) { log("clientstate " + std::to_string(a)); };
        table_.bindBuffer = [log](unsigned target, unsigned b) {
            log("bindbuffer " + std::to_string(target) + " " + std::to_string(b));
        };
        auto pointer = [log](const char* what) {
            return [log, what](int size, unsigned type, int stride, const void* p) {
                log(std::string(what) + " " + std::to_string(size) + " " + std::to_string(type) + " " +
                    std::to_string(stride) + " " + std::to_string(reinterpret_cast<uintptr_t>(p)));
            };
        };
        table_.texCoordPointer = pointer("texcoordpointer");
        table_.colorPointer = pointer("colorpointer");
        table_.vertexPointer = pointer("vertexpointer");
        table_.drawArrays = [log](unsigned mode, int first, int count) {
            log("drawarrays " + std::to_string(mode) + " " + std::to_string(first) + " " + std::to_string(count));
        };
        gl::ResetCallStats();
        gl::SetFunctionTable(&table_);
    }
    ~RecordingGL()
    {
        gl::SetFunctionTable(nullptr);
        gl::ResetCallStats();
    }
    RecordingGL(const RecordingGL&) = delete;
    RecordingGL& operator=(const RecordingGL&) = delete;

    static std::string Num(float v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", double(v));
        return buf;
    }

private:
    gl::FunctionTable table_;
};
