#pragma once

#include <string_view>

#include "html/document.h"

namespace velmora::html {

// Parses a whole UTF-8 text as a complete HTML document by the WHATWG parsing algorithm, with
// the scripting flag enabled. It never fails: malformed markup goes through the algorithm's own
// error recovery. A template element's contents are a document fragment that is the template's
// first child. Parses on several threads at once are independent.
Document parse_document(std::string_view utf8);

}  // namespace velmora::html
