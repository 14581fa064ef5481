#pragma once

#include <string_view>

#include "readers/reader.h"

namespace velmora {

// The extensions that select a reader, as the unsupported-extension message lists them.
inline constexpr std::string_view supported_extensions_text = ".txt, .md, .markdown, .html, .htm";

// The reader for an extension that is already lower-cased, compared exactly; null if none. The
// readers are shared, stateless instances that live for the whole process.
const Reader* reader_for_extension(std::string_view lowered_extension) noexcept;

}  // namespace velmora
