/*
 * Stands in for a GL driver in tests: calls made through the function table become text lines, in
 * order, and some also update plain state that a test can read. The constructor fills the table
 * and hands its address to the counting layer; the destructor withdraws it. WithBuffers and
 * WithShaders add further entries to that same table, so they must run before code that needs
 * those entries. Queries are answered from public fields that a test sets beforehand, and Find and
 * Count then search the log by prefix.
 */
#pragma once

// A GL function table that records every call as a line of text, installed for
// the life of the object; the counting layer's state is reset around it.

#include "gl/GLCallStats.h"
#include "gl/GLFunctions.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

class RecordingGL
{
public:
    // One entry for each texImage2D call, including calls with null pixels, which leave rgba
    // empty. The texture is the name bound last at the time of the call, so an upload before any
    // bind is filed under 0.
    struct Upload
    {
        unsigned texture = 0;
        int level = 0, width = 0, height = 0;
        std::vector<uint8_t> rgba; // the texel bytes as given (1, 2 or 4 a texel by format)
        unsigned format = 0;
    };
    // One line for each logged call: a word for the function, then its arguments separated by
    // spaces. Enums appear in decimal, so a mode given as 0x10 is logged as 16.
    std::vector<std::string> calls;
    std::vector<Upload> uploads;
    // Names handed out by genTextures and not yet deleted. An empty set at the end of a test shows
    // that the code released everything it made.
    std::set<unsigned> liveTextures;
    std::set<unsigned> liveLists;
    // Counts up and is not wound back by deletion, so a deleted name does not return and a stale
    // one can be told from a new one. Starting at 1 keeps 0 for "no texture".
    unsigned nextTexture = 1;
    unsigned nextList = 1;
    // While set, genLists returns 0 and reserves nothing, which lets a test drive the caller's
    // failure path.
    bool failLists = false;
    int depthBits = 24;
    std::string version = "2.1 Mesa";
    std::string extensions = "GL_ARB_vertex_buffer_object";
    unsigned boundTexture = 0;
    // Buffer objects: installed only when withBuffers is called.
    unsigned nextBuffer = 1;
    std::set<unsigned> liveBuffers;
    // The size given to each bufferData call, in order, including calls made while failBufferData
    // is set.
    std::vector<size_t> bufferBytes;
    bool failBufferData = false;
    // Errors waiting for getError, oldest first. A test may also push its own values here.
    std::vector<unsigned> pendingErrors;
    // What the texture environment queries answer.
    unsigned texEnvMode = 0x1E01;
    std::array<float, 4> texEnvColour{};

    RecordingGL()
    {
        // Each table entry keeps its own copy of this helper, and the helper holds the object's
        // address. The entries are therefore valid only while this object lives at the same place.
        auto log = [this](std::string s) { calls.push_back(std::move(s)); };
        table_.begin = [log](unsigned mode) { log("begin " + std::to_string(mode)); };
        table_.end = [log] { log("end"); };
        table_.vertex3f = [log](float x, float y, float z) {
            log("vertex " + Num(x) + " " + Num(y) + " " + Num(z));
        };
        table_.color3f = [log](float r, float g, float b) {
            log("color3f " + Num(r) + " " + Num(g) + " " + Num(b));
        };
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
        // Updates the array flag as well as the log, because drawArrays later decides from these
        // flags whether it can list vertices.
        table_.enableClientState = [this, log](unsigned a) {
            SetClientArray(a, true);
            log("clientstate " + std::to_string(a));
        };
        // Only target 0x8892 changes arrayBuffer_; binds to other targets are logged and nothing
        // more. Binding 0 there makes drawArrays read client memory again.
        table_.bindBuffer = [this, log](unsigned target, unsigned b) {
            if (target == 0x8892)
                arrayBuffer_ = b;
            log("bindbuffer " + std::to_string(target) + " " + std::to_string(b));
        };
        // Builds the three pointer entries from one body. The last value logged is the pointer as
        // a number, so with a buffer bound it reads as the byte offset into that buffer. Where
        // keep is given, the arguments are also stored for drawArrays, each call replacing the one
        // before.
        auto pointer = [log](const char* what, ClientPointer* keep) {
            return [log, what, keep](int size, unsigned type, int stride, const void* p) {
                if (keep)
                    *keep = {p, size, stride};
                log(std::string(what) + " " + std::to_string(size) + " " + std::to_string(type) + " " +
                    std::to_string(stride) + " " + std::to_string(reinterpret_cast<uintptr_t>(p)));
            };
        };
        table_.texCoordPointer = pointer("texcoordpointer", &texCoords_);
        // Colours have no stored pointer, so drawArrays does not list them; only the call itself
        // is logged.
        table_.colorPointer = pointer("colorpointer", nullptr);
        table_.vertexPointer = pointer("vertexpointer", &positions_);
        // Arrays in client memory (no buffer bound) are logged vertex by vertex
        // after the call, as immediate mode would have given them.
        table_.drawArrays = [this, log](unsigned mode, int first, int count) {
            log("drawarrays " + std::to_string(mode) + " " + std::to_string(first) + " " +
                std::to_string(count));
            // With a buffer bound the stored pointer is an offset, and reading through it would
            // touch an arbitrary address. The binding that counts here is the one current at the
            // draw. Without enabled positions there is nothing to list either.
            if (arrayBuffer_ != 0 || !positionsOn_ || !positions_.data)
                return;
            // Indices are absolute: first 4 and count 3 list elements 4, 5 and 6. The texture
            // coordinate comes before its vertex, the order immediate mode needs.
            for (int i = first; i < first + count; ++i) {
                if (texCoordsOn_ && texCoords_.data) {
                    const float* t = texCoords_.At(i);
                    log("texcoord " + Num(t[0]) + " " + Num(t[1]));
                }
                const float* v = positions_.At(i);
                log("vertex " + Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]));
            }
        };
        // Hands out consecutive names and logs one line for the whole request. From a fresh
        // object, n = 3 gives 1, 2 and 3 and leaves nextTexture at 4.
        table_.genTextures = [this, log](int n, unsigned* out) {
            for (int i = 0; i < n; ++i) {
                out[i] = nextTexture++;
                liveTextures.insert(out[i]);
            }
            log("gentextures " + std::to_string(n));
        };
        // Logs one line per name, not per call, so counting "deletetexture" gives the number of
        // names. Erasing a name that is not live changes nothing, but the line still appears.
        table_.deleteTextures = [this, log](int n, const unsigned* names) {
            for (int i = 0; i < n; ++i) {
                liveTextures.erase(names[i]);
                log("deletetexture " + std::to_string(names[i]));
            }
        };
        table_.texParameteri = [log](unsigned, unsigned pname, int param) {
            log("texparameter " + std::to_string(pname) + " " + std::to_string(param));
        };
        table_.texImage2D = [this, log](unsigned, int level, int internal, int w, int h, int, unsigned format,
                                        unsigned, const void* pixels) {
            const auto* p = static_cast<const uint8_t*>(pixels);
            // Bytes per texel follow from the format alone, and any format not listed counts as 4.
            // A 2x2 image in 0x190A therefore copies 2 * 2 * 2 = 8 bytes. The source must hold
            // that many, with rows packed without padding.
            const size_t bytes = format == 0x1909   ? 1
                                 : format == 0x190A ? 2
                                                    : 4; // luminance, luminance-alpha
            uploads.push_back(
                {boundTexture, level, w, h,
                 p ? std::vector<uint8_t>(p, p + size_t(w) * size_t(h) * bytes) : std::vector<uint8_t>(),
                 format});
            log("teximage " + std::to_string(level) + " " + std::to_string(w) + "x" + std::to_string(h) +
                " " + std::to_string(internal) + " " + std::to_string(format));
        };
        table_.texEnvi = [log](unsigned, unsigned pname, int param) {
            log("texenv " + std::to_string(pname) + " " + std::to_string(param));
        };
        table_.pixelStorei = [log](unsigned pname, int param) {
            log("pixelstore " + std::to_string(pname) + " " + std::to_string(param));
        };
        // Logged before the failure check, so a refused request still shows. On success the range
        // is consecutive and its first name is returned: with nextList at 1, a range of 3 returns
        // 1, makes 1, 2 and 3 live and leaves nextList at 4.
        table_.genLists = [this, log](int range) -> unsigned {
            log("genlists " + std::to_string(range));
            if (failLists)
                return 0;
            const unsigned first = nextList;
            for (int i = 0; i < range; ++i)
                liveLists.insert(nextList++);
            return first;
        };
        // Erases list to list + range - 1. Numbers that are not live are passed over, and a range
        // of zero or less erases nothing.
        table_.deleteLists = [this, log](unsigned list, int range) {
            for (int i = 0; i < range; ++i)
                liveLists.erase(list + unsigned(i));
            log("deletelists " + std::to_string(list) + " " + std::to_string(range));
        };
        table_.viewport = [log](int x, int y, int w, int h) {
            log("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                std::to_string(h));
        };
        table_.matrixMode = [log](unsigned mode) { log("matrixmode " + std::to_string(mode)); };
        table_.loadIdentity = [log] { log("loadidentity"); };
        // Copies the 16 floats, as the caller may reuse its array. The matrix mode is not stored
        // with them; it has to be read from the "matrixmode" line before the "loadmatrix" line.
        table_.loadMatrixf = [this, log](const float* m) {
            lastMatrix.assign(m, m + 16);
            matrices.push_back(lastMatrix);
            log("loadmatrix");
        };
        // Shared by frustum and ortho, which take the same six doubles. They are narrowed to float
        // before formatting, so expected text should be built from float values as well.
        auto six = [log](const char* what) {
            return [log, what](double l, double r, double b, double t, double n, double f) {
                log(std::string(what) + " " + Num(float(l)) + " " + Num(float(r)) + " " + Num(float(b)) +
                    " " + Num(float(t)) + " " + Num(float(n)) + " " + Num(float(f)));
            };
        };
        table_.frustum = six("frustum");
        table_.ortho = six("ortho");
        table_.clearColor = [log](float r, float g, float b, float a) {
            log("clearcolor " + Num(r) + " " + Num(g) + " " + Num(b) + " " + Num(a));
        };
        table_.clear = [log](unsigned mask) { log("clear " + std::to_string(mask)); };
        table_.depthMask = [log](bool w) { log(std::string("depthmask ") + (w ? "1" : "0")); };
        table_.depthFunc = [log](unsigned f) { log("depthfunc " + std::to_string(f)); };
        table_.depthRange = [log](double n, double f) {
            log("depthrange " + Num(float(n)) + " " + Num(float(f)));
        };
        table_.hint = [log](unsigned t, unsigned m) {
            log("hint " + std::to_string(t) + " " + std::to_string(m));
        };
        table_.alphaFunc = [log](unsigned f, float r) {
            log("alphafunc " + std::to_string(f) + " " + Num(r));
        };
        table_.flush = [log] { log("flush"); };
        // Queries are not logged, so they do not disturb checks on call order. A name not listed
        // here leaves the output as the caller set it. The viewport query writes four ints, the
        // others one.
        table_.getIntegerv = [this](unsigned pname, int* data) {
            if (pname == gl::kDepthBits)
                *data = depthBits;
            else if (pname == 0x0D33) // GL_MAX_TEXTURE_SIZE
                *data = maxTextureSize;
            else if (pname == gl::kViewportQuery)
                std::copy(viewportRect.begin(), viewportRect.end(), data);
        };
        // The pointers lead into the member strings, so assigning a new version or extensions text
        // can invalidate one that the caller kept. Set both before the code under test asks. Other
        // names yield an empty string, not null.
        table_.getString = [this](unsigned name) -> const char* {
            return name == gl::kVersion ? version.c_str() : name == gl::kExtensions ? extensions.c_str() : "";
        };
        AddOverlayEntries();
        // Grid lines, client arrays, clip planes, lighting tint and texture combining.
        table_.disableClientState = [this, log](unsigned a) {
            SetClientArray(a, false);
            log("noclientstate " + std::to_string(a));
        };
        table_.clipPlane = [log](unsigned plane, const double* e) {
            log("clipplane " + std::to_string(plane) + " " + Num(float(e[0])) + " " + Num(float(e[1])) + " " +
                Num(float(e[2])) + " " + Num(float(e[3])));
        };
        // Reads exactly four floats, so the callers of lightModelfv and texEnvfv must pass arrays
        // of at least that length.
        auto four = [](const float* v) {
            return Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + " " + Num(v[3]);
        };
        table_.lightModelfv = [log, four](unsigned pname, const float* v) {
            log("lightmodel " + std::to_string(pname) + " " + four(v));
        };
        table_.colorMaterial = [log](unsigned face, unsigned mode) {
            log("colormaterial " + std::to_string(face) + " " + std::to_string(mode));
        };
        table_.texEnvfv = [log, four](unsigned, unsigned pname, const float* v) {
            log("texenvfv " + std::to_string(pname) + " " + four(v));
        };
        // Answers every query with the mode field, whatever target and parameter are asked for.
        // The texEnvi entry does not update it, so the answer stays what the test set.
        table_.getTexEnviv = [this](unsigned, unsigned, int* v) { *v = int(texEnvMode); };
        table_.getTexEnvfv = [this](unsigned, unsigned, float* v) {
            for (size_t i = 0; i < 4; ++i)
                v[i] = texEnvColour[i];
        };
        // Fog-volume meshes: list existence and the line stipple.
        table_.isList = [this](unsigned list) { return liveLists.count(list) != 0; };
        table_.lineStipple = [log](int factor, uint16_t pattern) {
            log("linestipple " + std::to_string(factor) + " " + std::to_string(pattern));
        };
        // Wraps the logging entry installed above, so the bind is still logged once and
        // boundTexture is already current by then. The old entry is copied out first; calling
        // through table_ from inside the wrapper would recurse without end. texImage2D and
        // texSubImage2D file their data under this name.
        auto bind = table_.bindTexture;
        table_.bindTexture = [this, bind](unsigned target, unsigned id) {
            boundTexture = id;
            bind(target, id);
        };
        // Counters are cleared before the table goes in, so the test starts from zero. Only the
        // address of table_ is passed.
        gl::ResetCallStats();
        gl::SetFunctionTable(&table_);
    }
    // Call this before the code under test looks for buffer support. The bindBuffer entry is
    // present without it, since the constructor installs that one.
    void WithBuffers()
    {
        auto log = [this](std::string s) { calls.push_back(std::move(s)); };
        table_.genBuffers = [this, log](int n, unsigned* out) {
            for (int i = 0; i < n; ++i) {
                out[i] = nextBuffer++;
                liveBuffers.insert(out[i]);
            }
            log("genbuffers " + std::to_string(n));
        };
        table_.deleteBuffers = [this, log](int n, const unsigned* names) {
            for (int i = 0; i < n; ++i) {
                liveBuffers.erase(names[i]);
                log("deletebuffer " + std::to_string(names[i]));
            }
        };
        // The contents are not kept, only the size. A failure does not show in this call: it
        // queues 0x0505, and the caller learns of it only by asking getError afterwards.
        table_.bufferData = [this, log](unsigned target, std::ptrdiff_t size, const void*, unsigned usage) {
            bufferBytes.push_back(size_t(size));
            if (failBufferData)
                pendingErrors.push_back(0x0505);
            log("bufferdata " + std::to_string(target) + " " + std::to_string(size) + " " +
                std::to_string(usage));
        };
        // Returns one queued error per call, then 0. After two failed uploads a loop that drains
        // errors makes three calls, and each of them is logged.
        table_.getError = [this, log]() -> unsigned {
            log("geterror");
            if (pendingErrors.empty())
                return 0;
            const unsigned e = pendingErrors.front();
            pendingErrors.erase(pendingErrors.begin());
            return e;
        };
    }
    // Members are destroyed after this body, so the table is withdrawn while it still exists.
    // Otherwise a later GL call would go through a dangling pointer. Clearing the counters keeps
    // this test's calls out of the next one.
    ~RecordingGL()
    {
        gl::SetFunctionTable(nullptr);
        gl::ResetCallStats();
    }
    // A copy's table entries would still write to the first object's log and pointers. Deleting
    // the copy operations also leaves the class without implicit moves.
    RecordingGL(const RecordingGL&) = delete;
    RecordingGL& operator=(const RecordingGL&) = delete;

    std::vector<float> lastMatrix;
    std::vector<std::vector<float>> matrices; // every matrix loaded, in order
    const gl::FunctionTable& Table() const { return table_; }

    // Overlays, bitmap text and markers: what the queries answer, and the
    // bytes of every glCallLists.
    std::array<double, 16> modelviewMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<double, 16> projectionMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Given back as it stands by the viewport query; viewport calls do not change it. The same
    // holds for the matrices, currentColor and enabledCaps, which loadMatrixf, the colour calls
    // and enable leave alone.
    std::array<int, 4> viewportRect{0, 0, 640, 480};
    std::array<float, 4> currentColor{1, 1, 1, 1};
    std::set<unsigned> enabledCaps;
    std::vector<std::vector<uint8_t>> calledLists;
    unsigned listBaseValue = 0;
    // Every glBitmap, with whether it had a pixel pointer and the bytes it read.
    struct Bitmap
    {
        int width = 0, height = 0;
        float xmove = 0;
        bool hasBits = false;
        std::vector<uint8_t> bytes;
    };
    std::vector<Bitmap> bitmaps;

    // Called by the constructor, so these entries are present in every instance. A second call
    // would only install the same behaviour again.
    void AddOverlayEntries()
    {
        auto log = [this](std::string s) { calls.push_back(std::move(s)); };
        table_.pushAttrib = [log](unsigned mask) { log("pushattrib " + std::to_string(mask)); };
        table_.popAttrib = [log] { log("popattrib"); };
        table_.pushMatrix = [log] { log("pushmatrix"); };
        table_.popMatrix = [log] { log("popmatrix"); };
        table_.lineWidth = [log](float w) { log("linewidth " + Num(w)); };
        table_.pointSize = [log](float w) { log("pointsize " + Num(w)); };
        table_.blendFunc = [log](unsigned a, unsigned b) {
            log("blendfunc " + std::to_string(a) + " " + std::to_string(b));
        };
        table_.color4f = [log](float r, float g, float b, float a) {
            log("color4f " + Num(r) + " " + Num(g) + " " + Num(b) + " " + Num(a));
        };
        table_.color4ub = [log](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
            log("color4ub " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " +
                std::to_string(a));
        };
        table_.rasterPos2i = [log](int x, int y) {
            log("rasterpos " + std::to_string(x) + " " + std::to_string(y));
        };
        table_.listBase = [this, log](unsigned base) {
            listBaseValue = base;
            log("listbase " + std::to_string(base));
        };
        // Copies n bytes, one for each list number, whatever type says, so it suits byte strings.
        // The list base is not added to them; it stands apart in listBaseValue. A count of zero or
        // less still appends an empty entry, which keeps entries and calls in step.
        table_.callLists = [this, log](int n, unsigned type, const void* lists) {
            const auto* p = static_cast<const uint8_t*>(lists);
            calledLists.emplace_back(p, p + (n > 0 ? n : 0));
            log("calllists " + std::to_string(n) + " " + std::to_string(type));
        };
        table_.bitmap = [this, log](int w, int h, float, float, float xmove, float, const uint8_t* bits) {
            Bitmap b{w, h, xmove, bits != nullptr, {}};
            // Rows are one bit a pixel, rounded up to whole bytes: a width of 8 takes 1 byte and 9
            // takes 2, so a 9x12 glyph copies 24. No further row padding is assumed. A null
            // pointer or an empty size, as used to move the raster position only, reads nothing.
            if (bits && w > 0 && h > 0)
                b.bytes.assign(bits, bits + size_t((w + 7) / 8) * size_t(h));
            bitmaps.push_back(std::move(b));
            log("bitmap " + std::to_string(w) + "x" + std::to_string(h) + " " + Num(xmove));
        };
        table_.recti = [log](int a, int b, int c, int d) {
            log("recti " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                std::to_string(d));
        };
        table_.getDoublev = [this](unsigned pname, double* data) {
            if (pname == gl::kModelviewMatrix)
                std::copy(modelviewMatrix.begin(), modelviewMatrix.end(), data);
            else if (pname == gl::kProjectionMatrix)
                std::copy(projectionMatrix.begin(), projectionMatrix.end(), data);
        };
        table_.getFloatv = [this](unsigned pname, float* data) {
            if (pname == gl::kCurrentColor)
                std::copy(currentColor.begin(), currentColor.end(), data);
            else if (pname == 0x84FF) // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
                *data = maxAnisotropy;
        };
        table_.finish = [log] { log("finish"); };
        table_.polygonMode = [log](unsigned f, unsigned m) {
            log("polygonmode " + std::to_string(f) + " " + std::to_string(m));
        };
        table_.polygonOffset = [log](float f, float u) { log("polygonoffset " + Num(f) + " " + Num(u)); };
        table_.isEnabled = [this](unsigned cap) { return enabledCaps.count(cap) != 0; };
        table_.materialfv = [log](unsigned, unsigned pname, const float* p) {
            log("material " + std::to_string(pname) + " " + Num(p[0]) + " " + Num(p[1]) + " " + Num(p[2]) +
                " " + Num(p[3]));
        };
    }

    // GL 2.0 shaders, multitexturing and partial uploads: installed only when
    // WithShaders is called. Uniform calls are logged with the uniform's name.
    int maxTextureSize = 0;
    // Returned when getFloatv is asked for the anisotropy limit; a test can lower it to check
    // clamping.
    float maxAnisotropy = 16.0f;
    std::set<std::string> failCompile; // shader kinds "vertex" / "fragment" that fail to compile
    bool failLink = false;
    std::vector<std::string> shaderSources;
    std::set<unsigned> liveShaders, livePrograms;
    std::map<int, std::string> uniformNames;
    // Shaders and programs draw from this one counter, so their ids do not overlap. Two shaders
    // and then a program get 100, 101 and 102.
    unsigned nextShader = 100;
    unsigned activeUnit = 0;
    struct SubUpload
    {
        unsigned texture = 0;
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint8_t> bytes; // the rectangle's rows, row length rowLength
    };
    std::vector<SubUpload> subUploads;
    int rowLength = 0;

    void WithShaders()
    {
        auto log = [this](std::string s) { calls.push_back(std::move(s)); };
        // Records the kind under the new id, because the status query receives only the id and
        // must look up whether that kind is set to fail. Any type other than 0x8B31 counts as a
        // fragment shader.
        table_.createShader = [this, log](unsigned type) {
            const unsigned id = nextShader++;
            liveShaders.insert(id);
            shaderKinds_[id] = type == 0x8B31 ? "vertex" : "fragment";
            log("createshader " + std::to_string(type));
            return id;
        };
        // Stores each string as its own entry and reads it up to its NUL, ignoring the length
        // array. Nothing is logged, and the shader id is not kept.
        table_.shaderSource = [this](unsigned, int count, const char* const* strings, const int*) {
            for (int i = 0; i < count; ++i)
                shaderSources.emplace_back(strings[i]);
        };
        table_.compileShader = [log](unsigned id) { log("compileshader " + std::to_string(id)); };
        // Every parameter gets the same answer, 0 for a kind listed in failCompile and 1
        // otherwise.
        table_.getShaderiv = [this](unsigned id, unsigned, int* v) {
            *v = failCompile.count(shaderKinds_[id]) ? 0 : 1;
        };
        table_.getShaderInfoLog = [](unsigned, int size, int* length, char* out) {
            const std::string text = "0:1(1): error: broken";
            // Leaves room for the terminator: with size 10, the first 9 characters and a NUL are
            // written and the length reported is 9. The buffer must hold at least one byte, since
            // the NUL is written in any case.
            const size_t n = std::min(text.size(), size_t(std::max(size - 1, 0)));
            std::copy_n(text.begin(), n, out);
            out[n] = '\0';
            *length = int(n);
        };
        table_.createProgram = [this, log]() {
            const unsigned id = nextShader++;
            livePrograms.insert(id);
            log("createprogram " + std::to_string(id));
            return id;
        };
        table_.attachShader = [log](unsigned p, unsigned s) {
            log("attach " + std::to_string(p) + " " + std::to_string(s));
        };
        table_.linkProgram = [log](unsigned p) { log("link " + std::to_string(p)); };
        table_.getProgramiv = [this](unsigned, unsigned, int* v) { *v = failLink ? 0 : 1; };
        table_.getProgramInfoLog = [](unsigned, int size, int* length, char* out) {
            const std::string text = "link error";
            const size_t n = std::min(text.size(), size_t(std::max(size - 1, 0)));
            std::copy_n(text.begin(), n, out);
            out[n] = '\0';
            *length = int(n);
        };
        table_.useProgram = [log](unsigned p) { log("useprogram " + std::to_string(p)); };
        // Every name is found, so a caller never sees -1 here. The location combines the program
        // with the number of names so far: program 102 with three names recorded gives 102 * 100 +
        // 3 = 10203. Asking twice for one name gives two locations that both log under it.
        table_.getUniformLocation = [this](unsigned program, const char* name) {
            const int location = int(program) * 100 + int(uniformNames.size() % 100);
            uniformNames[location] = name;
            return location;
        };
        // An unknown location, such as -1, logs as "?" and is not added to the map.
        auto name = [this](int location) {
            auto it = uniformNames.find(location);
            return it == uniformNames.end() ? std::string("?") : it->second;
        };
        table_.uniform1i = [log, name](int l, int v) { log("uniform " + name(l) + " " + std::to_string(v)); };
        table_.uniform1f = [log, name](int l, float v) { log("uniform " + name(l) + " " + Num(v)); };
        table_.uniform2f = [log, name](int l, float x, float y) {
            log("uniform " + name(l) + " " + Num(x) + " " + Num(y));
        };
        table_.uniform3f = [log, name](int l, float x, float y, float z) {
            log("uniform " + name(l) + " " + Num(x) + " " + Num(y) + " " + Num(z));
        };
        table_.uniform4f = [log, name](int l, float x, float y, float z, float w) {
            log("uniform " + name(l) + " " + Num(x) + " " + Num(y) + " " + Num(z) + " " + Num(w));
        };
        // Logs nine values in the order given, with " t" after the name when transposition is
        // asked for. The count is ignored, so only the first matrix of an array appears.
        table_.uniformMatrix3fv = [log, name](int l, int, bool transpose, const float* m) {
            std::string s = "uniform " + name(l) + (transpose ? " t" : "");
            for (int i = 0; i < 9; ++i)
                s += " " + Num(m[i]);
            log(s);
        };
        // Leaves the live set at once, whether or not the shader is still attached to a program.
        table_.deleteShader = [this, log](unsigned id) {
            liveShaders.erase(id);
            log("deleteshader " + std::to_string(id));
        };
        table_.deleteProgram = [this, log](unsigned id) {
            livePrograms.erase(id);
            log("deleteprogram " + std::to_string(id));
        };
        // Stores and logs a unit number counted from 0: 0x84C2 becomes 2. boundTexture is one
        // value for all units, so uploads go to the latest bind on any unit.
        table_.activeTexture = [this, log](unsigned unit) {
            activeUnit = unit - 0x84C0;
            log("activetexture " + std::to_string(activeUnit));
        };
        table_.texSubImage2D = [this, log](unsigned, int, int x, int y, int w, int h, unsigned, unsigned,
                                           const void* pixels) {
            const auto* p = static_cast<const uint8_t*>(pixels);
            SubUpload up{boundTexture, x, y, w, h, {}};
            // Steps through the source by rowLength when it is set, else by the width, counting
            // one byte a texel. With rowLength 8 and a 3x2 rectangle, bytes 0 to 2 and 8 to 10 are
            // copied. The pointer must already be at the rectangle's first texel, as skip settings
            // are not applied.
            const size_t row = size_t(rowLength > 0 ? rowLength : w);
            for (int r = 0; r < h; ++r)
                up.bytes.insert(up.bytes.end(), p + size_t(r) * row, p + size_t(r) * row + size_t(w));
            subUploads.push_back(std::move(up));
            log("texsubimage " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + "x" +
                std::to_string(h));
        };
        table_.texParameterf = [log](unsigned, unsigned pname, float v) {
            log("texparameterf " + std::to_string(pname) + " " + Num(v));
        };
        // Keeps the logging entry and adds the row length to it, which texSubImage2D needs to find
        // its rows. Setting 0 returns to rows as wide as the rectangle.
        auto store = table_.pixelStorei;
        table_.pixelStorei = [this, store](unsigned pname, int v) {
            if (pname == 0x0CF2)
                rowLength = v;
            store(pname, v);
        };
    }

    // Index of the first call that starts with the text, or -1.
    int Find(const std::string& prefix, int from = 0) const
    {
        for (size_t i = size_t(from); i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    }
    // Matches by prefix, as Find does, so "vertex" also counts "vertexpointer" lines. A trailing
    // space, as in "vertex ", narrows it to the one call.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

    // Six significant digits without trailing zeros: 640 gives "640", 0.5 gives "0.5" and 1234567
    // gives "1.23457e+06". Large or very fine values are thus rounded in the log, and comparisons
    // on parsed numbers need a tolerance.
    static std::string Num(float v)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", double(v));
        return buf;
    }

private:
    struct ClientPointer
    {
        const void* data = nullptr;
        int size = 0, stride = 0;
        const float* At(int i) const
        {
            // A stride of 0 means tightly packed floats. For size 3 the step is then 12 bytes and
            // element 2 begins at byte 24; with a stride of 20 it begins at byte 40.
            const int step = stride ? stride : size * int(sizeof(float));
            return reinterpret_cast<const float*>(static_cast<const uint8_t*>(data) +
                                                  size_t(i) * size_t(step));
        }
    };
    // Only the two arrays that drawArrays lists are tracked. Other array names change no flag,
    // though the callers still log them.
    void SetClientArray(unsigned array, bool on)
    {
        if (array == 0x8074)
            positionsOn_ = on;
        else if (array == 0x8078)
            texCoordsOn_ = on;
    }
    unsigned arrayBuffer_ = 0;
    ClientPointer positions_, texCoords_;
    bool positionsOn_ = false, texCoordsOn_ = false;

    gl::FunctionTable table_;
    std::map<unsigned, std::string> shaderKinds_;
};
