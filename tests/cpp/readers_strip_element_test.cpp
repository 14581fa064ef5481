/*
 * Tests find_ignore_ascii_case and strip_element. The search is held against fixed cases and
 * against naive_find, a position-by-position form of its rule, on random text. The strip cases
 * show that a block runs from a case-insensitive "<" + tag prefix to the next "</tag>", or to the
 * end when none follows. Long inputs with many blocks or stray patterns check the search on large
 * texts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "readers/strip_element.h"

namespace {

using velmora::find_ignore_ascii_case;
using velmora::strip_element;

// The search as the rule states it, position by position, to hold the fast one against.
std::optional<std::uint64_t> naive_find(std::string_view haystack, std::string_view needle) {
    // Only 'A' to 'Z' are lowered, by adding 0x20; every other byte, including those above 0x7F,
    // compares as it is.
    auto fold = [](unsigned char b) { return b >= 'A' && b <= 'Z' ? b + 0x20 : b; };
    // An empty needle is never found, not even at 0, and a needle longer than the haystack cannot
    // match.
    if (needle.empty() || needle.size() > haystack.size()) return std::nullopt;
    // Every start from which the needle still fits is tried, and the first full match wins.
    for (std::size_t p = 0; p + needle.size() <= haystack.size(); ++p) {
        std::size_t i = 0;
        while (i < needle.size() && fold(haystack[p + i]) == fold(needle[i])) ++i;
        if (i == needle.size()) return p;
    }
    return std::nullopt;
}

// The table includes '@' and '[' next to the letter ranges, which must not fold, and repeats such
// as "aAaAb" where a partial match must restart one byte later to find index 2.
TEST(FindIgnoreAsciiCase, Cases) {
    struct Case {
        std::string_view haystack, needle;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"abc", "", std::nullopt},  // an empty needle is not found, not even at 0
        {"", "", std::nullopt},
        {"ab", "abc", std::nullopt},
        {"abc", "abc", 0},
        {"xxABCxabc", "abc", 2},
        {"<SCRIPT>", "<script", 0},
        {"a<ScRiPt", "<script", 1},
        {"<scrip", "<script", std::nullopt},
        {"[\\]^_`", "{|}~\x7f@", std::nullopt},  // only A..Z fold: '@' is no '`', '[' no '{'
        {"@", "`", std::nullopt},
        {"\xC3\x89", "\xC3\xA9", std::nullopt},  // É and é are different bytes above 0x7F
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", 0},
        {"zzzZ", "Z", 0},
        {"aaaB", "AB", 2},
        {"aAaAb", "aab", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_ignore_ascii_case(c.haystack, c.needle), c.expected)
            << "haystack \"" << c.haystack << "\" needle \"" << c.needle << "\"";
    }
}

// The fixed seed makes any failure reproducible. The alphabet mixes upper and lower letters, '<',
// '/', bytes above 0x7F, and neighbours of the letter ranges, so matches and near misses are
// frequent.
TEST(FindIgnoreAsciiCase, AgreesWithTheRuleOnRandomText) {
    std::mt19937 random(12345);
    const std::string alphabet = "aAbB<>/\x80\xC0 @[";
    auto random_text = [&](std::size_t max_length) {
        std::string text(random() % (max_length + 1), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        return text;
    };
    int failures = 0;
    // The loop stops after ten mismatches so that a broken search does not flood the output.
    for (int round = 0; round < 20000 && failures < 10; ++round) {
        const std::string haystack = random_text(40);
        const std::string needle = random_text(4);
        if (find_ignore_ascii_case(haystack, needle) != naive_find(haystack, needle)) {
            ADD_FAILURE() << "haystack \"" << haystack << "\" needle \"" << needle << "\"";
            ++failures;
        }
    }
}

// Blocks do not nest. In "<script><script>x</script>y</script>z" the first opening runs to the
// first "</script>", leaving "y</script>z". A lone closing pattern, or an opening whose name
// differs like "<scrip", stays.
TEST(StripElement, Blocks) {
    struct Case {
        std::string_view text, tag, expected;
    };
    const Case cases[] = {
        {"", "script", ""},
        {"no blocks", "script", "no blocks"},
        {"a<script>x</script>b", "script", "ab"},
        {"a<SCRIPT type=x>y</ScRiPt>b", "script", "ab"},
        {"a<scripts>y</script>b", "script", "ab"},            // the name is a prefix match
        {"a<script>x</script >b</script>c", "script", "ac"},  // blank before '>' closes nothing
        {"a<script>x</script >b", "script", "a"},
        {"a<style>unclosed", "style", "a"},
        {"a</script>b", "script", "a</script>b"},  // a lone closing pattern stays
        {"<script>1</script>m<script>2</script>", "script", "m"},
        {"<script><script>x</script>y</script>z", "script", "y</script>z"},  // no nesting
        {"<!-- <script> -->a</script>b", "script", "<!-- b"},
        {"<p title=\"<style\">t</p></style>u", "style", "<p title=\"u"},
        {"&lt;script&gt;x&lt;/script&gt;", "script", "&lt;script&gt;x&lt;/script&gt;"},
        {"<scrip>x</scrip>", "script", "<scrip>x</scrip>"},
        {"\xC3\xA9<style>x</style>\xC3\xA9", "style", "\xC3\xA9\xC3\xA9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strip_element(c.text, c.tag), c.expected) << "text \"" << c.text << "\" tag " << c.tag;
    }
}

// Many blocks and many stray patterns keep the search linear in the text's length.
TEST(StripElement, LongTextsWithManyPatterns) {
    // 100000 copies of "t<script>x</script>" must leave exactly 100000 't' bytes.
    std::string blocks;
    for (int i = 0; i < 100000; ++i) blocks += "t<script>x</script>";
    EXPECT_EQ(strip_element(blocks, "script"), std::string(100000, 't'));
    std::string closings;
    for (int i = 0; i < 100000; ++i) closings += "</script>";
    EXPECT_EQ(strip_element(closings, "script"), closings);
    // A megabyte of '<' gives a possible start at every byte without any match, and must come back
    // unchanged.
    const std::string lesses(1 << 20, '<');
    EXPECT_EQ(strip_element(lesses, "style"), lesses);
}

}  // namespace
