/*
 * Turns a request path into a flat file name, then loads that file together with its content type.
 * Callers pass the path through pageFileName first and hand its result to readPageFile, which
 * joins folder and name as they stand. Nothing is cached, so a call reads the file anew.
 */
#include "web/web_files.h"

#include <array>
#include <utility>

#include "util/files.h"

namespace linovex::web {

namespace {

constexpr std::array<std::pair<std::string_view, const char*>, 8> kTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".json", "application/json"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain; charset=utf-8"},
}};

bool nameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

}  // namespace

std::optional<std::string> pageFileName(std::string_view path) {
    if (path == "/") return std::string("index.html");
    // The size test comes first, so front() and path[1] exist. The 128 counts the slash, which
    // leaves at most 127 characters for the name.
    if (path.size() < 2 || path.front() != '/' || path[1] == '.' || path.size() > 128) return std::nullopt;
    const std::string_view name = path.substr(1);
    for (const char c : name) {
        if (!nameCharacter(c)) return std::nullopt;
    }
    return std::string(name);
}

const char* contentTypeOf(std::string_view name) {
    for (const auto& [extension, type] : kTypes) {
        if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension) return type;
    }
    return nullptr;
}

std::optional<PageFile> readPageFile(const std::string& folder, const std::string& name) {
    const char* type = contentTypeOf(name);
    if (type == nullptr || folder.empty()) return std::nullopt;
    PageFile file;
    file.contentType = type;
    // Asking for one byte over the limit tells a file of exactly kMaxPageFile bytes from a larger
    // one.
    if (!readWholeFile(folder + name, file.bytes, kMaxPageFile + 1) || file.bytes.size() > kMaxPageFile) {
        return std::nullopt;
    }
    return file;
}

}  // namespace linovex::web
