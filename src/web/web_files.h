#pragma once
// The page's files, served from one folder installed with the program: only flat names of
// [a-z0-9._-] (no folder, no leading dot), only regular files, each at most kMaxPageFile bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace linovex::web {

inline constexpr std::size_t kMaxPageFile = 4 * 1024 * 1024;

struct PageFile {
    std::string bytes;
    const char* contentType = "application/octet-stream";
};

// pageFileName: the file a path asks for ("/" is index.html); nothing for any other path
// (a sub-folder, a name with other characters, a leading dot).
std::optional<std::string> pageFileName(std::string_view path);

// contentTypeOf: by the name's extension (.html, .js, .css, .svg, .png, .json, .ico, .txt);
// nothing for another one, which is not served.
const char* contentTypeOf(std::string_view name);

// readPageFile: the file name of folder (ending in '/'); nothing when it is not there, is no
// regular file, is too large or has an extension that is not served.
std::optional<PageFile> readPageFile(const std::string& folder, const std::string& name);

}  // namespace linovex::web
