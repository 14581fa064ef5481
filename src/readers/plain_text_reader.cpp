/*
 * Hands the input back as a view, so nothing is copied.
 */
#include "readers/plain_text_reader.h"

namespace velmora {

ExtractedText PlainTextReader::extract(std::string_view text) const { return ExtractedText::view_of(text); }

}  // namespace velmora
