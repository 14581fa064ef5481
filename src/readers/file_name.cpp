#include "readers/file_name.h"

namespace velmora {

std::optional<std::string_view> file_name_of(std::string_view path) noexcept {
    // Walk the pieces from the end: the first one that is neither empty nor "." is the last piece
    // that a split would keep.
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        const std::string_view piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") {
            if (piece == "..") return std::nullopt;
            return piece;
        }
        if (slash == std::string_view::npos) break;
        end = slash;
    }
    return std::nullopt;
}

std::optional<std::string_view> extension_of(std::string_view file_name) noexcept {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return file_name.substr(dot + 1);
}

}  // namespace velmora
