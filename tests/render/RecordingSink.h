#pragma once

// A triangle sink that writes each call as one line of text, so a test can
// compare the whole replay with the order it expects.

#include "render/ClassicListSink.h"

#include <cstdio>
#include <string>
#include <vector>

class RecordingSink : public ClassicListSink
{
public:
    std::vector<std::string> calls;

    void BindTexture(unsigned id) override { calls.push_back("bind " + std::to_string(id)); }
    void BeginTriangles() override { calls.push_back("begin"); }
    void EndPrimitive() override { calls.push_back("end"); }
    void EnableTexturing() override { calls.push_back("enable"); }
    void DisableTexturing() override { calls.push_back("disable"); }
    void SetFlatColour() override { calls.push_back("flat"); }
    void SetColour(float r, float g, float b) override { calls.push_back("colour " + Text(r, g, b)); }
    void SetTexCoord(float s, float t) override { calls.push_back("st " + Text(s, t)); }
    void AddVertex(float x, float y, float z) override { calls.push_back("vertex " + Text(x, y, z)); }

    // The calls without texture coordinates and vertices: the replay's structure.
    std::vector<std::string> Structure() const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind("st ", 0) != 0 && c.rfind("vertex ", 0) != 0)
                out.push_back(c);
        return out;
    }

private:
    static std::string Text(float a, float b, float c = -12345.0f)
    {
        char buf[96];
        if (c == -12345.0f)
            std::snprintf(buf, sizeof buf, "%g %g", double(a), double(b));
        else
            std::snprintf(buf, sizeof buf, "%g %g %g", double(a), double(b), double(c));
        return buf;
    }
};
