#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "readers/read_whole_file.h"

// The out-of-memory case asks for more than any address space holds; under AddressSanitizer that
// must come back as a null pointer, as it does from the C library, not stop the test.
// The sanitizer runtime looks the hook up by name, so it must stay visible despite the hidden default.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using velmora::read_whole_file;

class ReadWholeFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "velmora_read_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string write(const std::string& name, std::string_view bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::string read_ok(const std::string& path) {
        auto result = read_whole_file(path);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        return result.ok() ? std::string(result.value().bytes()) : std::string();
    }

    static std::string read_error(const std::string& path) {
        auto result = read_whole_file(path);
        EXPECT_FALSE(result.ok());
        if (result.ok()) return {};
        EXPECT_EQ(result.error().kind, velmora::ErrorKind::OSError);
        return result.error().message;
    }

    std::string dir_;
};

std::string expected_os_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

TEST_F(ReadWholeFile, ContentComesBackByteForByte) {
    EXPECT_EQ(read_ok(write("empty.txt", "")), "");
    EXPECT_EQ(read_ok(write("crlf.txt", "a\r\nb\r\n")), "a\r\nb\r\n");
    EXPECT_EQ(read_ok(write("bom.txt", "\xEF\xBB\xBFx")), "\xEF\xBB\xBFx");  // dropping it is the caller's
    std::string large(3 << 20, 'x');
    for (std::size_t i = 0; i < large.size(); i += 4099) large[i] = '\n';
    EXPECT_EQ(read_ok(write("large.txt", large)), large);
}

TEST_F(ReadWholeFile, OsErrorsCarryTheLibraryMessageAndNumber) {
    EXPECT_EQ(read_error(dir_ + "/missing.txt"), "No such file or directory (os error 2)");
    EXPECT_EQ(read_error(dir_ + "/missing.txt"), expected_os_text(ENOENT));
    // A directory opens read-only; the read then fails with EISDIR.
    EXPECT_EQ(read_error(dir_), expected_os_text(EISDIR));
    write("file", "x");
    EXPECT_EQ(read_error(dir_ + "/file/below.txt"), expected_os_text(ENOTDIR));
}

// A failure for want of descriptors says nothing about the file: it is marked, ordinary errors
// of a file are not.
TEST_F(ReadWholeFile, RunningOutOfDescriptorsIsAResourceError) {
    const std::string path = write("good.txt", "text");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);  // so that the table fills quickly
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    const int fill_error = errno;
    auto result = read_whole_file(path);
    for (const int fd : held) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_EQ(fill_error, EMFILE);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, expected_os_text(EMFILE));
    EXPECT_TRUE(result.error().resource_exhausted);
    for (const std::string& bad : {dir_ + "/missing.txt", dir_}) {
        auto failed = read_whole_file(bad);
        ASSERT_FALSE(failed.ok());
        EXPECT_FALSE(failed.error().resource_exhausted) << failed.error().message;
    }
}

TEST_F(ReadWholeFile, NulInThePathIsRefusedBeforeOpening) {
    write("a", "x");
    const std::string path = dir_ + "/a" + std::string(1, '\0') + "b";
    EXPECT_EQ(read_error(path), "file name contained an unexpected NUL byte");
}

TEST_F(ReadWholeFile, ContentMustBeValidUtf8) {
    const std::string invalid = "stream did not contain valid UTF-8";
    EXPECT_EQ(read_error(write("utf16.txt", std::string("\xFF\xFE"
                                                        "a\0b\0",
                                                        6))),
              invalid);
    EXPECT_EQ(read_error(write("surrogate.txt", "\xED\xA0\x80")), invalid);
    EXPECT_EQ(read_error(write("cut.txt", "ok \xE2\x82")), invalid);
    EXPECT_EQ(read_ok(write("nul.txt", std::string("a\0b", 3))), std::string("a\0b", 3));
}

// A pipe has no size in its metadata: the buffer grows as the data arrives.
TEST_F(ReadWholeFile, FileWithoutSizeGrowsTheBuffer) {
    const std::string path = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    std::string data;
    for (int i = 0; data.size() < (1 << 20) + 17; ++i) data += "line " + std::to_string(i) + "\n";
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        for (std::size_t done = 0; fd >= 0 && done < data.size();) {
            const ssize_t n = ::write(fd, data.data() + done, std::min<std::size_t>(data.size() - done, 1000));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (fd >= 0) ::close(fd);
    });
    EXPECT_EQ(read_ok(path), data);
    writer.join();
}

// A sparse file larger than any address space: the one reservation fails, which says that the
// process is short of memory, as running out of descriptors does.
TEST_F(ReadWholeFile, RoomThatCannotBeHadIsOutOfMemory) {
    const std::string path = std::string("/dev/shm/velmora_sparse_") + std::to_string(::getpid()) + ".txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) GTEST_SKIP() << "no /dev/shm";
    const bool sized = ::ftruncate(fd, off_t{1} << 62) == 0;
    ::close(fd);
    if (sized) {
        auto result = read_whole_file(path);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "out of memory");
        EXPECT_TRUE(result.error().resource_exhausted);
    }
    ::unlink(path.c_str());
    if (!sized) GTEST_SKIP() << "the file system holds no file that large";
}

TEST(OsErrorText, UnknownNumbersStillGiveTheFormat) {
    const std::string text = velmora::os_error_text(99999);
    EXPECT_NE(text.find(" (os error 99999)"), std::string::npos) << text;
    EXPECT_EQ(text.rfind(" (os error 99999)"), text.size() - std::strlen(" (os error 99999)"));
}

}  // namespace
