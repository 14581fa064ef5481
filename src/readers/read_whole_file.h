#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "result.h"

namespace velmora {

// A whole file's bytes in one buffer of their own.
class FileContent {
public:
    FileContent() = default;
    FileContent(FileContent&& other) noexcept : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
    FileContent& operator=(FileContent&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    std::string_view bytes() const noexcept { return {data_.get(), size_}; }

private:
    friend class FileContentBuilder;
    struct Free {
        void operator()(char* p) const noexcept { std::free(p); }
    };
    FileContent(std::unique_ptr<char, Free> data, std::size_t size) noexcept : data_(std::move(data)), size_(size) {}

    std::unique_ptr<char, Free> data_;
    std::size_t size_ = 0;
};

// Reads the whole file at `path` (bytes in the file-system encoding, used unchanged; a relative
// path is resolved against the current directory) and checks that it is valid UTF-8.
// On failure the error is an OSError whose message is only the reason, one of:
//   "file name contained an unexpected NUL byte"  (nothing is opened then)
//   "{strerror text} (os error {errno})"           (from open or read; preferred to the next)
//   "stream did not contain valid UTF-8"
//   "out of memory"                                (the buffer's room could not be had)
// An open or read that fails for want of descriptors, kernel memory or buffer space (EMFILE,
// ENFILE, ENOMEM, ENOBUFS), and a buffer that cannot be had, mark their error resource_exhausted.
Result<FileContent> read_whole_file(std::string_view path);

// The "{} (os error {})" text for an error number, the C library's message with each
// ill-formed UTF-8 subsequence replaced by U+FFFD.
std::string os_error_text(int error_number);

}  // namespace velmora
