/*
 * Ties "*.oml" files to the program by writing two small text files under a data folder: a MIME
 * package that defines the type, and a desktop entry that opens it. RegisterFileAssociation drives
 * the rest: it searches the user's folder, then the system's, for an existing association, and
 * only when it finds none does it compose and write both files. Problems are reported as false or
 * an empty path, without a message.
 */
#include "app/FileAssociation.h"

#include "platform/FileOps.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kMimePackageName = "ormel-mtmtrack.xml";
const char* const kDesktopFileName = "ormel-mtmtrack.desktop";

bool WriteText(const fs::path& path, const std::string& text)
{
    // The error_code form reports a failure here instead of throwing. Folders that already exist
    // are no error.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return false;
    return platform::SaveFileSafely(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

} // namespace

fs::path UserDataHome()
{
    // A relative value is passed over and HOME is tried next. The empty path returned at the end
    // makes RegisterFileAssociation give up.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return fs::path(xdg);
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share";
    return {};
}

bool OmlAssociationExists(const fs::path& dataHome)
{
    std::error_code ec;
    const fs::path packages = dataHome / "mime" / "packages";
    // A missing folder simply means that nothing is associated there.
    if (!fs::is_directory(packages, ec))
        return false;
    for (const auto& entry : fs::directory_iterator(packages, ec)) {
        // Files above 1 MiB are skipped unread. A failed size query returns the largest possible
        // number, so such a file is skipped too.
        if (!entry.is_regular_file(ec) || entry.file_size(ec) > (1u << 20))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A plain text search, not XML parsing, so either quote style has to be looked for.
        // Including the quotes keeps a longer pattern such as "*.omlx" from matching.
        if (text.find("\"*.oml\"") != std::string::npos || text.find("'*.oml'") != std::string::npos)
            return true;
    }
    return false;
}

// Appends into one string; GCC 12 misreads chains of operator+ on literals as
// out-of-bounds copies.
std::string JoinText(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts)
        text.append(part);
    return text;
}

// The path /opt/a$b becomes "/opt/a\\$b" %f, and a single backslash in the path comes out as four.
// The surrounding quotes keep a path with spaces in one piece.
std::string DesktopExecLine(const std::string& programPath)
{
    std::string line = "\"";
    for (char c : programPath) {
        // Inside quotes the format reserves these four; the escaping backslash
        // itself is doubled again by the string escaping of the file format.
        if (c == '"' || c == '`' || c == '$')
            line += "\\\\";
        else if (c == '\\')
            line += "\\\\\\";
        else if (c == '%') {
            // A lone percent sign would start a field code like the %f below. The doubled pair is
            // already complete, so the append after the branches is skipped.
            line += "%%";
            continue;
        }
        line += c;
    }
    line += "\" %f";
    return line;
}

std::vector<fs::path> SystemDataDirs()
{
    std::vector<fs::path> dirs;
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string list = value && *value ? value : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // Traced with "/a::b:/c": it yields /a and /c, while the empty part and the relative b are
    // dropped. The last part ends at the list's size, which moves start one past it and stops the
    // loop.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start && list[start] == '/')
            dirs.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

bool RegisterFileAssociation(const fs::path& dataHome, const std::string& programPath)
{
    // False covers both nothing to do and a failure; the caller cannot tell them apart.
    if (dataHome.empty() || programPath.empty() || OmlAssociationExists(dataHome))
        return false;
    // An association the system itself holds counts as well.
    for (const fs::path& dir : SystemDataDirs())
        if (OmlAssociationExists(dir))
            return false;
    for (char c : programPath)
        if (c == '\n' || c == '\r')
            return false; // a line break would end the entry's Exec line early

    const std::string mime = JoinText({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                        "  <mime-type type=\"",
                                        kOmlMimeType,
                                        "\">\n"
                                        "    <comment>Ormel MTM Track File</comment>\n"
                                        "    <glob pattern=\"*.oml\"/>\n"
                                        "  </mime-type>\n"
                                        "</mime-info>\n"});
    // The MimeType line must name the same type as the package above, so both take it from
    // kOmlMimeType. NoDisplay keeps the entry out of menus while it can still open files.
    const std::string desktop = JoinText({"[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=Ormel\n"
                                          "Comment=Ormel MTM Track Files\n"
                                          "Exec=",
                                          DesktopExecLine(programPath),
                                          "\n"
                                          "MimeType=",
                                          kOmlMimeType,
                                          ";\n"
                                          "Terminal=false\n"
                                          "NoDisplay=true\n"});
    // The package goes first, so no desktop entry is written for a type whose definition could not
    // be saved.
    if (!WriteText(dataHome / "mime" / "packages" / kMimePackageName, mime))
        return false;
    return WriteText(dataHome / "applications" / kDesktopFileName, desktop);
}
