#include "readers/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "unicode/utf8_validate.h"

namespace velmora {

namespace {

// strerror_r comes in two shapes: XSI returns an int and fills the buffer, GNU returns the
// message (which may or may not live in the buffer). Overloads on the return type take either.
[[maybe_unused]] const char* strerror_message(int result, const char* buffer) noexcept {
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerror_message(const char* result, const char*) noexcept { return result; }

// Closes the descriptor on every way out of the read.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(fd_); }
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

// Errors of open and read that are about the process or the system, not about the file.
bool is_resource_error(int error_number) noexcept {
    return error_number == EMFILE || error_number == ENFILE || error_number == ENOMEM || error_number == ENOBUFS;
}

PendingError os_read_error(int error_number) {
    PendingError error = os_error(os_error_text(error_number));
    error.resource_exhausted = is_resource_error(error_number);
    return error;
}
// A buffer that cannot be had says that the process is short of memory now, not that the file is
// bad: with fewer files read at once the same file would be read.
PendingError out_of_memory() {
    PendingError error = os_error("out of memory");
    error.resource_exhausted = true;
    return error;
}

// One read call, repeated while a signal interrupts it. Returns the byte count or -1 with errno.
ssize_t read_retrying(int fd, char* into, std::size_t room) noexcept {
    // Linux moves at most about 2 GiB per call; asking for 1 GiB keeps every platform in range.
    constexpr std::size_t largest_read = std::size_t{1} << 30;
    ssize_t got;
    do {
        got = ::read(fd, into, std::min(room, largest_read));
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

// Grows the buffer of a FileContent while the file is read; malloc and realloc report a
// failure instead of throwing, which the read turns into "out of memory".
class FileContentBuilder {
public:
    bool reserve(std::size_t capacity) noexcept {
        if (capacity <= capacity_) return true;
        char* grown = static_cast<char*>(std::realloc(data_.get(), capacity));
        if (grown == nullptr) return false;
        (void)data_.release();
        data_.reset(grown);
        capacity_ = capacity;
        return true;
    }

    char* end() noexcept { return data_.get() + size_; }
    std::size_t room() const noexcept { return capacity_ - size_; }
    void added(std::size_t count) noexcept { size_ += count; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }

    FileContent finish() noexcept { return FileContent(std::move(data_), size_); }

private:
    std::unique_ptr<char, FileContent::Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

std::string os_error_text(int error_number) {
    char buffer[256];
    buffer[0] = '\0';
    const char* message = strerror_message(::strerror_r(error_number, buffer, sizeof buffer), buffer);
    std::string text =
        message ? unicode::replace_ill_formed_utf8(message) : "Unknown error " + std::to_string(error_number);
    text.append(" (os error ").append(std::to_string(error_number)).append(")");
    return text;
}

Result<FileContent> read_whole_file(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return os_error("file name contained an unexpected NUL byte");
    }
    const std::string terminated_path(path);
    int fd;
    do {
        fd = ::open(terminated_path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return os_read_error(errno);
    const FileDescriptor file(fd);

    FileContentBuilder content;
    // The size from the metadata sizes the buffer in one step, so a regular file is read without
    // growing it; without metadata (or for a pipe, size 0) the buffer grows as data arrives.
    struct stat status;
    if (::fstat(fd, &status) == 0 && status.st_size > 0) {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (size > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) ||
            !content.reserve(static_cast<std::size_t>(size))) {
            return out_of_memory();
        }
    }

    constexpr std::size_t smallest_growth = std::size_t{64} << 10;
    while (true) {
        if (content.room() == 0) {
            // The buffer is full: a small read tells the end of the file from more data, so the
            // buffer grows only when there is more to hold than the metadata said.
            char probe[4096];
            const ssize_t got = read_retrying(fd, probe, sizeof probe);
            if (got < 0) return os_read_error(errno);
            if (got == 0) break;
            const std::size_t needed = content.size() + static_cast<std::size_t>(got);
            const std::size_t doubled =
                content.capacity() > std::numeric_limits<std::size_t>::max() / 2 ? needed : content.capacity() * 2;
            if (!content.reserve(std::max({needed, doubled, smallest_growth}))) return out_of_memory();
            std::memcpy(content.end(), probe, static_cast<std::size_t>(got));
            content.added(static_cast<std::size_t>(got));
            continue;
        }
        const ssize_t got = read_retrying(fd, content.end(), content.room());
        if (got < 0) return os_read_error(errno);
        if (got == 0) break;
        content.added(static_cast<std::size_t>(got));
    }

    FileContent result = content.finish();
    if (!unicode::is_valid_utf8(result.bytes())) return os_error("stream did not contain valid UTF-8");
    return result;
}

}  // namespace velmora
