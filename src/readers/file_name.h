#pragma once

#include <optional>
#include <string_view>

namespace velmora {

// The file name of a path given as bytes: the last piece between '/' separators, skipping empty
// pieces and ".". None when that piece is ".." or no piece remains ("", "/", ".", "docs/..").
// Nothing is normalised or looked up in the file system.
std::optional<std::string_view> file_name_of(std::string_view path) noexcept;

// The bytes behind the last '.' of a file name, possibly empty ("notes."). None when the name has
// no '.' or only a leading one (".txt", ".bashrc"). The result views part of `file_name`.
std::optional<std::string_view> extension_of(std::string_view file_name) noexcept;

}  // namespace velmora
