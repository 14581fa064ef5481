#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace velmora {

// The plain text that a reader makes of a document: either a view of the reader's input (the
// caller keeps the input alive while it uses the view) or a text of its own.
class ExtractedText {
public:
    static ExtractedText view_of(std::string_view input) { return ExtractedText(input); }
    static ExtractedText owned(std::string text) { return ExtractedText(std::move(text)); }

    std::string_view text() const noexcept {
        if (const auto* view = std::get_if<std::string_view>(&storage_)) return *view;
        return std::get<std::string>(storage_);
    }
    bool is_owned() const noexcept { return std::holds_alternative<std::string>(storage_); }

private:
    explicit ExtractedText(std::string_view view) : storage_(view) {}
    explicit ExtractedText(std::string text) : storage_(std::move(text)) {}

    // The owned text is held by value rather than viewed, so that moving the result (and a short
    // string's inline buffer with it) never leaves a dangling view behind.
    std::variant<std::string_view, std::string> storage_;
};

// Reduces one document's text to plain text. The input is the file's content, valid UTF-8 with a
// leading byte-order mark already dropped; the output is valid UTF-8. Implementations hold no
// data, so one instance serves every file on every thread at once.
class Reader {
public:
    virtual ExtractedText extract(std::string_view text) const = 0;

protected:
    // Not virtual, as no reader is destroyed through this type: the readers then have trivial
    // destructors, and the shared instances are constant data that nothing sets up at load or
    // tears down at exit.
    ~Reader() = default;
};

}  // namespace velmora
