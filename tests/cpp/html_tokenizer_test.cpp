/*
 * Checks the HTML tokenizer against the html5lib tokenizer test files and against targeted cases
 * those files do not cover. In the conformance test, each case's input runs through tokenize from
 * every initial state the case lists. to_html5lib converts each token into an html5lib-style JSON
 * array, and write_tokens turns both the expected and the actual list into one canonical text so
 * that a plain string comparison decides the result. A list of known failures turns expected
 * mismatches into counts, and a listed case that passes, or that names no case, fails the test.
 * The remaining tests cover input preprocessing, state changes between tokens, CDATA, token reuse,
 * duplicate attributes, the named-entity table, random markup and inputs sized to expose
 * rescanning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/named_entities.h"
#include "html/tokenizer.h"
#include "support/json.h"
#include "unicode/utf8_validate.h"

namespace {

using velmora::html::Attribute;
using velmora::html::Token;
using velmora::html::Tokenizer;
using velmora::html::TokenizerState;
using velmora::html::TokenType;
namespace json = velmora::test::json;

// VELMORA_SOURCE_DIR must be defined by the build, because every data file is found relative to
// it.
const std::filesystem::path data_dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests" / "data";

// Reads in binary mode so carriage returns and byte order marks reach the tokenizer untouched. A
// file that cannot be opened reports no error; its text just comes out empty.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- the token list in the html5lib format -----------------------------------------------

json::Value string_value(std::string text) {
    json::Value value;
    value.kind = json::Value::Kind::String;
    value.string = std::move(text);
    return value;
}

json::Value bool_value(bool flag) {
    json::Value value;
    value.kind = json::Value::Kind::Boolean;
    value.boolean = flag;
    return value;
}

json::Value array_value(std::vector<json::Value> items) {
    json::Value value;
    value.kind = json::Value::Kind::Array;
    value.items = std::move(items);
    return value;
}

// Missing DOCTYPE fields get a default-constructed Value instead of a string, so the has_* flags,
// not just the text, take part in the comparison.
json::Value optional_string(bool present, const std::string& text) {
    return present ? string_value(text) : json::Value{};
}

// Builds the array shape the html5lib files use, with the token kind's name as its first item. A
// start tag carries its attributes as an object, and a DOCTYPE carries name, public id, system id
// and a correctness flag.
json::Value to_html5lib(const Token& token) {
    switch (token.type) {
    case TokenType::StartTag: {
        json::Value attributes;
        attributes.kind = json::Value::Kind::Object;
        for (const Attribute& attribute : token.attributes) {
            attributes.members.emplace_back(attribute.name, string_value(attribute.value));
        }
        std::vector<json::Value> items = {string_value("StartTag"), string_value(token.name), attributes};
        // The self-closing flag is appended only when set, because the expected arrays omit it
        // otherwise.
        if (token.self_closing) items.push_back(bool_value(true));
        return array_value(std::move(items));
    }
    case TokenType::EndTag: return array_value({string_value("EndTag"), string_value(token.name)});
    case TokenType::Comment: return array_value({string_value("Comment"), string_value(token.data)});
    case TokenType::Character: return array_value({string_value("Character"), string_value(token.data)});
    case TokenType::Doctype:
        return array_value({string_value("DOCTYPE"), optional_string(token.has_name, token.name),
                            optional_string(token.has_public_id, token.public_id),
                            optional_string(token.has_system_id, token.system_id), bool_value(!token.force_quirks)});
    case TokenType::EndOfFile: break;
    }
    // Only EndOfFile gets here, and tokenize stops before converting that token.
    return {};
}

void write_string(std::string& out, const std::string& text) {
    static const char* const hex = "0123456789ABCDEF";
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// One canonical text per value: object members sorted, so attribute order does not matter.
void write_value(std::string& out, const json::Value& value) {
    switch (value.kind) {
    case json::Value::Kind::Null: out += "null"; break;
    case json::Value::Kind::Boolean: out += value.boolean ? "true" : "false"; break;
    case json::Value::Kind::Number: out += std::to_string(value.number); break;
    case json::Value::Kind::String: write_string(out, value.string); break;
    case json::Value::Kind::Array:
        out.push_back('[');
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0) out.push_back(',');
            write_value(out, value.items[i]);
        }
        out.push_back(']');
        break;
    case json::Value::Kind::Object: {
        // Sorts pointers to the members instead of copying them; the order is by name only.
        std::vector<const std::pair<std::string, json::Value>*> members;
        for (const auto& member : value.members) members.push_back(&member);
        std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
        out.push_back('{');
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0) out.push_back(',');
            write_string(out, members[i]->first);
            out.push_back(':');
            write_value(out, members[i]->second);
        }
        out.push_back('}');
        break;
    }
    }
}

// Adjacent Character tokens count as one.
std::string write_tokens(const std::vector<json::Value>& tokens) {
    // The html5lib files may split a run of text differently from the tokenizer, so both sides are
    // merged before comparing; ["Character","a"],["Character","b"] becomes ["Character","ab"].
    std::vector<json::Value> merged;
    for (const json::Value& token : tokens) {
        const bool is_character = token.is_array() && !token.items.empty() && token.items[0].string == "Character";
        if (is_character && !merged.empty() && merged.back().items[0].string == "Character") {
            merged.back().items[1].string += token.items[1].string;
        } else {
            merged.push_back(token);
        }
    }
    std::string out;
    write_value(out, array_value(std::move(merged)));
    return out;
}

// Runs the tokenizer to the end; a safety bound stops a tokenizer that would never finish.
std::vector<json::Value> tokenize(const std::string& input, TokenizerState state, const json::Value* last_start_tag) {
    // Each next call yields one token. The loop allows input.size() * 4 + 16 calls, so a 10-byte
    // input gets 56 calls before the marker string is appended, which makes the comparison fail
    // with readable text.
    Tokenizer tokenizer(input);
    tokenizer.set_state(state);
    // The last start tag matters only when the case gives it as a string; it decides which end tag
    // closes RCDATA, RAWTEXT and script data.
    if (last_start_tag != nullptr && last_start_tag->is_string()) tokenizer.set_last_start_tag(last_start_tag->string);
    std::vector<json::Value> tokens;
    Token token;
    for (std::size_t guard = 0; guard < input.size() * 4 + 16; ++guard) {
        tokenizer.next(token);
        if (token.type == TokenType::EndOfFile) return tokens;
        tokens.push_back(to_html5lib(token));
    }
    tokens.push_back(string_value("(tokenizer did not reach the end of the file)"));
    return tokens;
}

// Translates the six state names the html5lib files use. An unknown name returns false, which the
// conformance test turns into a fatal assertion.
bool state_named(const std::string& name, TokenizerState& state) {
    static const std::pair<const char*, TokenizerState> states[] = {
        {"Data state", TokenizerState::Data},           {"RCDATA state", TokenizerState::Rcdata},
        {"RAWTEXT state", TokenizerState::Rawtext},     {"Script data state", TokenizerState::ScriptData},
        {"PLAINTEXT state", TokenizerState::Plaintext}, {"CDATA section state", TokenizerState::CdataSection},
    };
    for (const auto& [state_name, value] : states) {
        if (name == state_name) {
            state = value;
            return true;
        }
    }
    return false;
}

// Holds one case id per line; empty lines and lines starting with '#' are skipped. Lines are taken
// whole, so an id must match exactly, trailing spaces included.
std::set<std::string> read_known_failures() {
    std::set<std::string> known;
    std::istringstream lines(read_file(data_dir / "html5lib-known-failures" / "tokenizer.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '#') known.insert(line);
    }
    return known;
}

// Every case of every tokenizer/*.test file, from each initial state it names. A case is named
// "<file>:<index in file>:<state>" in the list of known failures.
TEST(HtmlTokenizerConformance, Html5libTokenizerTests) {
    const std::set<std::string> known = read_known_failures();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir / "html5lib-tests" / "tokenizer")) {
        if (entry.path().extension() == ".test") files.push_back(entry.path());
    }
    // directory_iterator yields files in an unspecified order, so sorting keeps the run order, and
    // therefore the failure order, the same on every machine.
    std::sort(files.begin(), files.end());
    // Fails at once if the data directory holds no test files, instead of passing with zero cases
    // run.
    ASSERT_FALSE(files.empty());

    std::size_t run = 0, passed = 0, failed_known = 0;
    std::set<std::string> seen;
    for (const auto& file : files) {
        const json::Value document = json::parse(read_file(file));
        // xmlViolation.test holds only "xmlViolationTests": they expect the output coerced to an
        // XML infoset, which is not what an HTML tokenizer produces.
        const json::Value* tests = document.find("tests");
        if (tests == nullptr) continue;
        const std::string file_name = file.filename().string();
        for (std::size_t index = 0; index < tests->items.size(); ++index) {
            const json::Value& test = tests->items[index];
            const json::Value* double_escaped = test.find("doubleEscaped");
            const bool unescape = double_escaped != nullptr && double_escaped->boolean;

            std::string input = test.find("input")->string;
            if (unescape) input = json::unescape_u(input);
            // The tests give the input stream after decoding, which already dropped a leading
            // byte order mark; the tokenizer drops one itself, so the case gets one more.
            if (input.starts_with("\xEF\xBB\xBF")) input.insert(0, "\xEF\xBB\xBF");

            std::vector<json::Value> expected = test.find("output")->items;
            if (unescape) {
                for (json::Value& token : expected) {
                    for (json::Value& item : token.items) {
                        if (item.is_string()) item.string = json::unescape_u(item.string);
                        // Only attribute objects have members, so for plain string items this loop
                        // does nothing.
                        for (auto& member : item.members) {
                            member.first = json::unescape_u(member.first);
                            member.second.string = json::unescape_u(member.second.string);
                        }
                    }
                }
            }
            // Computed once and reused for every initial state of the case.
            const std::string expected_text = write_tokens(expected);

            // Cases without initialStates run from the Data state only.
            std::vector<std::string> state_names = {"Data state"};
            if (const json::Value* states = test.find("initialStates")) {
                state_names.clear();
                for (const json::Value& name : states->items) state_names.push_back(name.string);
            }
            for (const std::string& state_name : state_names) {
                // For example, "test1.test:5:Data state" names the sixth case of test1.test in the
                // Data state.
                const std::string id = file_name + ":" + std::to_string(index) + ":" + state_name;
                seen.insert(id);
                TokenizerState state;
                ASSERT_TRUE(state_named(state_name, state)) << id << ": unknown state";
                ++run;
                const std::string actual_text = write_tokens(tokenize(input, state, test.find("lastStartTag")));
                const bool ok = actual_text == expected_text;
                // There are four outcomes. A passing unlisted case is counted. A passing listed
                // case fails, so the list cannot go stale. A failing listed case is counted. A
                // failing unlisted case fails and prints both texts.
                const bool listed = known.count(id) != 0;
                if (ok && !listed) {
                    ++passed;
                } else if (ok) {
                    ADD_FAILURE() << id << ": passes but is listed as a known failure";
                } else if (listed) {
                    ++failed_known;
                } else {
                    ADD_FAILURE() << id << " (" << test.find("description")->string << "): expected " << expected_text
                                  << ", got " << actual_text;
                }
            }
        }
    }
    // An id in the list that matched no case also fails, as happens when cases are renumbered.
    for (const std::string& id : known) {
        if (seen.count(id) == 0) ADD_FAILURE() << id << ": listed as a known failure but no such case";
    }
    // Cases that pass but are listed are not counted as passed, so they fall under "not passing"
    // without being counted in failed_known.
    std::cout << "html5lib tokenizer cases: " << run << " run, " << passed << " passing, " << run - passed
              << " not passing (" << failed_known << " of them listed as known failures)\n";
}

// ---- what the conformance files do not reach -----------------------------------------------

std::vector<Token> all_tokens(Tokenizer& tokenizer) {
    // The do-while keeps the EndOfFile token as the last element, which the callers below rely on
    // to stop.
    std::vector<Token> tokens;
    Token token;
    do {
        tokenizer.next(token);
        tokens.push_back(token);
    } while (token.type != TokenType::EndOfFile);
    return tokens;
}

TEST(HtmlTokenizer, PreprocessesTheInputStream) {
    struct Case {
        std::string input;
        std::string text;
    };
    // CRLF and a lone CR each become one LF: "\r\r\n\n" gives LF for the first CR, one LF for the
    // CRLF and one for the final LF, three in all. Only a leading byte order mark is dropped;
    // later ones stay as text.
    const Case cases[] = {
        {"a\r\nb\rc\n\rd", "a\nb\nc\n\nd"},
        {"\r\r\n\n", "\n\n\n"},
        {"\xEF\xBB\xBF"
         "a\xEF\xBB\xBF",
         "a\xEF\xBB\xBF"},  // only the first U+FEFF goes
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},
    };
    for (const Case& c : cases) {
        Tokenizer tokenizer(c.input);
        std::string text;
        for (const Token& token : all_tokens(tokenizer)) {
            if (token.type == TokenType::Character) text += token.data;
        }
        EXPECT_EQ(text, c.text) << c.input;
    }

    // CRs inside tags and attribute values are normalised too.
    Tokenizer tokenizer("<a\rb='x\r\ny'>");
    Token token;
    tokenizer.next(token);
    ASSERT_EQ(token.type, TokenType::StartTag);
    ASSERT_EQ(token.attributes.size(), 1u);
    EXPECT_EQ(token.attributes[0].name, "b");
    EXPECT_EQ(token.attributes[0].value, "x\ny");
}

// The tree builder switches states after a start tag; the switch must apply right behind it.
TEST(HtmlTokenizer, StateSetBetweenTokensAppliesBehindTheLastToken) {
    // Without set_state after <title>, "<b>" would come out as a tag. In RCDATA it stays text,
    // "&amp;" still decodes to "&", and only "</title>" ends the state because it matches the
    // remembered tag.
    Tokenizer tokenizer("x<title>a<b>&amp;</title><b>");
    Token token;
    tokenizer.next(token);
    EXPECT_EQ(token.type, TokenType::Character);
    EXPECT_EQ(token.data, "x");
    tokenizer.next(token);
    ASSERT_EQ(token.type, TokenType::StartTag);
    EXPECT_EQ(token.name, "title");
    tokenizer.set_state(TokenizerState::Rcdata);
    tokenizer.next(token);
    EXPECT_EQ(token.type, TokenType::Character);
    EXPECT_EQ(token.data, "a<b>&");  // the tokenizer remembered "title" as the last start tag
    tokenizer.next(token);
    EXPECT_EQ(token.type, TokenType::EndTag);
    EXPECT_EQ(token.name, "title");
    tokenizer.next(token);
    EXPECT_EQ(token.type, TokenType::StartTag);
    EXPECT_EQ(token.name, "b");
    // Once the input is exhausted, every further next call keeps returning EndOfFile.
    for (int i = 0; i < 3; ++i) {
        tokenizer.next(token);
        EXPECT_EQ(token.type, TokenType::EndOfFile);
    }
}

TEST(HtmlTokenizer, CdataSectionsOnlyWhereAllowed) {
    for (const bool allowed : {false, true}) {
        // When CDATA is not allowed, "<![CDATA[" starts a bogus comment running to the first '>',
        // and "b" follows as text. When it is allowed, the section ends at the final "]]>", so one
        // ']' stays in the text: "x<y]".
        Tokenizer tokenizer("a<![CDATA[x<y]]]>b");
        Token token;
        tokenizer.next(token);
        // The characters before the section go out before the tokenizer looks at the flag.
        EXPECT_EQ(token.type, TokenType::Character);
        EXPECT_EQ(token.data, "a");
        tokenizer.set_cdata_allowed(allowed);
        std::string text;
        std::string comment;
        for (const Token& t : all_tokens(tokenizer)) {
            if (t.type == TokenType::Character) text += t.data;
            if (t.type == TokenType::Comment) comment += t.data;
        }
        if (allowed) {
            EXPECT_EQ(text, "x<y]b");
            EXPECT_EQ(comment, "");
        } else {
            EXPECT_EQ(text, "b");
            EXPECT_EQ(comment, "[CDATA[x<y]]]");
        }
    }
}

// The caller's Token is reused: nothing of an earlier token may leak into a later one.
TEST(HtmlTokenizer, ReusedTokenCarriesNothingOver) {
    // The numbers in the expected lines are the TokenType values as cast to int, so reordering
    // that enum changes them. A leftover name would show between the two spaces of the comment and
    // character lines.
    Tokenizer tokenizer("<a x=1 y=2 z=3><b><!--c--><i q=r>t</i>");
    Token token;
    std::vector<std::string> seen;
    do {
        tokenizer.next(token);
        std::string line = std::to_string(static_cast<int>(token.type)) + " " + token.name + " " +
                           (token.type == TokenType::Comment || token.type == TokenType::Character ? token.data : "");
        for (const Attribute& attribute : token.attributes) line += " " + attribute.name + "=" + attribute.value;
        seen.push_back(line);
    } while (token.type != TokenType::EndOfFile);
    const std::vector<std::string> expected = {
        "1 a  x=1 y=2 z=3", "1 b ", "3  c", "1 i  q=r", "4  t", "2 i ", "5  ",
    };
    EXPECT_EQ(seen, expected);
}

TEST(HtmlTokenizer, DuplicateAttributesKeepTheFirst) {
    // Enough attributes to leave the direct comparison for the hash table.
    for (const std::size_t count : {3, 8, 9, 10, 40, 1000}) {
        std::string input = "<p";
        for (std::size_t i = 0; i < count; ++i)
            input.append(" a").append(std::to_string(i)).append("=").append(std::to_string(i));
        for (std::size_t i = 0; i < count; i += 3) input.append(" A").append(std::to_string(i)).append("='dup&amp;'");
        // The unquoted value "&lt;" decodes to "<" and the following '>' closes the tag.
        input += " last=&lt;>";
        Tokenizer tokenizer(input);
        Token token;
        tokenizer.next(token);
        ASSERT_EQ(token.type, TokenType::StartTag);
        ASSERT_EQ(token.attributes.size(), count + 1) << count;
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(token.attributes[i].name, std::string("a").append(std::to_string(i)));
            EXPECT_EQ(token.attributes[i].value, std::to_string(i));
        }
        EXPECT_EQ(token.attributes[count].name, "last");
        EXPECT_EQ(token.attributes[count].value, "<");
    }
}

TEST(HtmlNamedEntities, TableIsSortedAndComplete) {
    using velmora::html::named_entity_count;
    using velmora::html::named_entity_table;
    std::size_t longest = 0;
    // Strictly increasing names mean the table is sorted and has no duplicates.
    for (std::size_t i = 0; i < named_entity_count; ++i) {
        longest = std::max(longest, named_entity_table[i].name.size());
        if (i > 0) {
            EXPECT_LT(named_entity_table[i - 1].name, named_entity_table[i].name);
        }
    }
    EXPECT_EQ(longest, velmora::html::longest_entity_name);

    struct Case {
        std::string text;
        std::size_t length;
        std::string replacement;
    };
    // "notin;x" matches the six bytes "notin;". "notit;" names nothing, so it falls back to "not",
    // a name accepted without a semicolon. The longest name without its semicolon matches nothing,
    // while "amp" may stand without one.
    const Case cases[] = {
        {"notin;x", 6, "\xE2\x88\x89"},
        {"notit;", 3, "\xC2\xAC"},  // the longest name that matches, not the longest attempt
        {"CounterClockwiseContourIntegral;", 32, "\xE2\x88\xB3"},
        {"CounterClockwiseContourIntegral", 0, ""},
        {"amp", 3, "&"},
        {"zzz", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        const auto match = velmora::html::match_named_entity(c.text);
        EXPECT_EQ(match.length, c.length) << c.text;
        // The replacement is only compared when something matched, since a miss carries no
        // replacement.
        if (match.length > 0) {
            EXPECT_EQ(match.replacement, c.replacement) << c.text;
        }
    }
}

// Random markup from fragments that steer the states, with multi-byte characters among them:
// every run ends, never hands out an empty run of characters, and never splits a character.
TEST(HtmlTokenizer, RandomMarkupGivesWellFormedTokens) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL fragment one byte long; a plain "\0" would become an empty view,
    // because that conversion stops at the first NUL. The multi-byte fragments are two, three and
    // four bytes long.
    static const std::string_view fragments[] = {
        "<",      ">",   "/",       "!",       "-",        "--",           "&",
        "#",      "x",   ";",       "amp",     "not",      "notin",        "script",
        "SCRIPT", "'",   "\"",      "=",       " ",        "\n",           "\r",
        "\0"sv,   "a",   "Z",       "9",       "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x92\x9C",
        "]",      "]]",  "[CDATA[", "DOCTYPE", "PUBLIC",   "SYSTEM",       "?",
        "`",      "&#x", "&#",      "1F4A9",
    };
    const TokenizerState states[] = {TokenizerState::Data,      TokenizerState::Rcdata,
                                     TokenizerState::Rawtext,   TokenizerState::ScriptData,
                                     TokenizerState::Plaintext, TokenizerState::CdataSection};
    // A fixed seed makes every generated input, and so every failure, reproducible.
    std::mt19937 random(20240607);
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        // Each input has between 0 and 39 fragments.
        const std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i) input += fragments[random() % std::size(fragments)];
        Tokenizer tokenizer(input);
        tokenizer.set_state(states[random() % 6]);
        if (random() % 2) tokenizer.set_last_start_tag("script");
        tokenizer.set_cdata_allowed(random() % 2);
        Token token;
        std::size_t count = 0;
        for (tokenizer.next(token); token.type != TokenType::EndOfFile; tokenizer.next(token)) {
            // More tokens than input bytes plus one would mean the tokenizer is emitting tokens
            // without consuming input.
            ASSERT_LE(++count, input.size() + 1) << input;
            if (token.type == TokenType::Character) {
                ASSERT_FALSE(token.data.empty()) << input;
            }
            // Checking every string as UTF-8 catches a multi-byte fragment cut between two tokens
            // or two buffers.
            bool well_formed =
                velmora::unicode::is_valid_utf8(token.name) && velmora::unicode::is_valid_utf8(token.data) &&
                velmora::unicode::is_valid_utf8(token.public_id) && velmora::unicode::is_valid_utf8(token.system_id);
            for (const Attribute& attribute : token.attributes) {
                well_formed = well_formed && velmora::unicode::is_valid_utf8(attribute.name) &&
                              velmora::unicode::is_valid_utf8(attribute.value);
            }
            ASSERT_TRUE(well_formed) << input;
        }
    }
}

// Inputs that take minutes if any state, the attribute check or the reference lookup rescans;
// each only checks the result.
TEST(HtmlTokenizerScaling, AdversarialInputsFinish) {
    {
        // There are 100000 distinct attributes, followed by 50000 repeats of the even ones that
        // must all be dropped. Then 20000 tags follow, each with 11 distinct one-letter
        // attributes, so a slow duplicate check would be quadratic here.
        std::string input = "<p";
        for (int i = 0; i < 100000; ++i) input.append(" a").append(std::to_string(i));
        for (int i = 0; i < 100000; i += 2) input.append(" a").append(std::to_string(i)).append("=x");
        input += ">";
        for (int i = 0; i < 20000; ++i) input += "<b x y z w v u t s r q p>";
        Tokenizer tokenizer(input);
        Token token;
        tokenizer.next(token);
        EXPECT_EQ(token.attributes.size(), 100000u);
        std::size_t tags = 0;
        for (tokenizer.next(token); token.type != TokenType::EndOfFile; tokenizer.next(token)) {
            tags += token.type == TokenType::StartTag && token.attributes.size() == 11;
        }
        EXPECT_EQ(tags, 20000u);
    }
    {
        std::string fragments;
        while (fragments.size() < (1u << 20)) fragments += "&amp";
        for (const std::string& input : {fragments, "<a href='" + fragments + "'>", "<a href=" + fragments + ">"}) {
            Tokenizer tokenizer(input);
            Token token;
            tokenizer.next(token);
            // at(0) throws if the tag came out without attributes, so such a result fails the test
            // instead of reading past the vector.
            const std::string& decoded = token.type == TokenType::Character ? token.data : token.attributes.at(0).value;
            EXPECT_EQ(decoded.size(), fragments.size() / 4);
        }
    }
    {
        // A near miss of the longest name, over and over, and a numeric reference of a million digits.
        std::string near_miss;
        while (near_miss.size() < (1u << 20)) near_miss += "&CounterClockwiseContourIntegralX";
        // A million nines are far out of range, so the reference must collapse to the single fixed
        // three-byte string checked below, without building the number.
        std::string digits = "&#" + std::string(1 << 20, '9') + ";";
        for (const std::string& input : {near_miss, digits}) {
            Tokenizer tokenizer(input);
            Token token;
            tokenizer.next(token);
            EXPECT_EQ(token.type, TokenType::Character);
            EXPECT_TRUE(token.data == (input == digits ? "\xEF\xBF\xBD" : near_miss)) << token.data.size();
        }
    }
    {
        // Script data that keeps entering and leaving the escaped and double-escaped states.
        std::string input;
        while (input.size() < (1u << 20)) input += "<!--<script>-<!--x--<scrip</script>--><!-";
        Tokenizer tokenizer(input);
        tokenizer.set_state(TokenizerState::ScriptData);
        tokenizer.set_last_start_tag("script");
        Token token;
        tokenizer.next(token);
        EXPECT_EQ(token.type, TokenType::Character);
        EXPECT_TRUE(token.data == input) << "script data came out changed";
    }
}

}  // namespace
