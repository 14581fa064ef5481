#pragma once

#include "html/document.h"
#include "html/token.h"

namespace velmora::html {

// The document mode that a DOCTYPE token sets in the "initial" insertion mode (HTML standard,
// 13.2.6.4.1), for a document that is not an iframe srcdoc document.
QuirksMode quirks_mode_for_doctype(const Token& doctype) noexcept;

}  // namespace velmora::html
