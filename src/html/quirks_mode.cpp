/*
 * Decides the document mode that a DOCTYPE token sets, from its name, public identifier and system
 * identifier. Each check below can return at once, so the order of checks matters. Quirks is
 * returned for a forced or wrong name, for a few exact public identifiers, for any of the listed
 * public prefixes and for one exact system identifier. The two HTML 4.01 prefixes give quirks
 * without a system identifier and limited quirks with one. The two XHTML 1.0 prefixes always give
 * limited quirks, and anything else gives no quirks.
 */
#include "html/quirks_mode.h"

#include <array>
#include <string_view>

namespace velmora::html {
namespace {

// Only ASCII capitals change, so bytes of multi-byte characters compare as they are.
char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// The second argument must already be lower-case, since only the first side is folded; texts of
// different length never match.
bool equals_ignoring_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) return false;
    }
    return true;
}

// Compares only the first lower.size() bytes, so an identifier that goes on past a listed prefix
// still matches it.
bool starts_with_ignoring_case(std::string_view text, std::string_view lower) noexcept {
    return text.size() >= lower.size() && equals_ignoring_case(text.substr(0, lower.size()), lower);
}

// Public identifiers whose start puts the document in quirks mode, lower-cased.
constexpr std::array<std::string_view, 55> quirks_public_prefixes = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
};

}  // namespace

QuirksMode quirks_mode_for_doctype(const Token& doctype) noexcept {
    // The name must be exactly "html"; the tokenizer has already lower-cased it, so "HTML" in the
    // source passes too.
    if (doctype.force_quirks || !doctype.has_name || doctype.name != "html") return QuirksMode::Quirks;
    // An absent identifier gives an empty view, and every use below is also guarded by its has_
    // flag.
    const std::string_view public_id = doctype.has_public_id ? std::string_view(doctype.public_id) : std::string_view{};
    const std::string_view system_id = doctype.has_system_id ? std::string_view(doctype.system_id) : std::string_view{};
    // These three must match the whole public identifier, ignoring case; the prefix list after
    // them matches only the start.
    if (doctype.has_public_id) {
        if (equals_ignoring_case(public_id, "-//w3o//dtd w3 html strict 3.0//en//") ||
            equals_ignoring_case(public_id, "-/w3c/dtd html 4.0 transitional/en") ||
            equals_ignoring_case(public_id, "html"))
            return QuirksMode::Quirks;
        // A linear scan over the prefix list; the first prefix that matches decides quirks.
        for (std::string_view prefix : quirks_public_prefixes) {
            if (starts_with_ignoring_case(public_id, prefix)) return QuirksMode::Quirks;
        }
    }
    if (doctype.has_system_id &&
        equals_ignoring_case(system_id, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd"))
        return QuirksMode::Quirks;
    // Computed once because it is used twice: with no system identifier it means quirks, and with
    // one it means limited quirks.
    const bool html401_frameset_or_transitional =
        doctype.has_public_id && (starts_with_ignoring_case(public_id, "-//w3c//dtd html 4.01 frameset//") ||
                                  starts_with_ignoring_case(public_id, "-//w3c//dtd html 4.01 transitional//"));
    // Example: public "-//W3C//DTD HTML 4.01 Transitional//EN" with no system identifier gives
    // Quirks; the same identifier with a system identifier falls through to LimitedQuirks.
    if (html401_frameset_or_transitional && !doctype.has_system_id) return QuirksMode::Quirks;
    // The XHTML 1.0 prefixes give limited quirks whether or not a system identifier is present.
    if (doctype.has_public_id && (starts_with_ignoring_case(public_id, "-//w3c//dtd xhtml 1.0 frameset//") ||
                                  starts_with_ignoring_case(public_id, "-//w3c//dtd xhtml 1.0 transitional//")))
        return QuirksMode::LimitedQuirks;
    // Reached only when a system identifier is present, since the case without one has already
    // returned.
    if (html401_frameset_or_transitional) return QuirksMode::LimitedQuirks;
    return QuirksMode::NoQuirks;
}

}  // namespace velmora::html
