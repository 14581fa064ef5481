/*
 * Runs process_paths on real files in a fresh temporary directory that each test creates and
 * removes. It checks that every file's chunks come back in path order. It also checks that a
 * missing path is dropped in skip mode but turns the whole call into an OSError with no files in
 * raise mode, and that an unknown strategy name fails only the file it is used on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bindings/workers/process_paths.h"

namespace {

using namespace velmora;

// The workers as the module uses them: the process-wide pool and chunk_file on real files.
class RealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-workers-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so afterwards pattern holds the name of the
        // directory it created; a null return means nothing was created and the test stops.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string write(const std::string& name, const std::string& content) {
        const std::string path = (directory_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string missing(const std::string& name) const { return (directory_ / name).string(); }

    std::filesystem::path directory_;
};

TEST_F(RealFiles, EveryFileIsCutInPathOrderAndAMissingOneIsSkippedOrRaised) {
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back(write("file" + std::to_string(i) + ".txt", "one two three four five " + std::to_string(i)));
    }
    // Inserting at index 5 shifts files 5 to 11 up by one, which is why the loop below skips i ==
    // 5.
    paths.insert(paths.begin() + 5, missing("absent.txt"));
    // With 4 as the first field, the six words "one two three four five N" are cut into a
    // four-word chunk and a two-word chunk, as the checks below expect.
    const ChunkingParameters parameters{4, 0, "fixed"};

    const ProcessedPaths skipped = process_paths(paths, ErrorMode::Skip, parameters);
    EXPECT_FALSE(skipped.error.has_value());
    ASSERT_EQ(skipped.files.size(), 12u);
    for (std::size_t i = 0, file = 0; i < paths.size(); ++i) {
        if (i == 5) continue;
        // The entry's path points into the caller's vector, so comparing addresses proves each
        // entry refers to its own element.
        EXPECT_EQ(skipped.files[file].path, &paths[i]);
        ASSERT_EQ(skipped.files[file].chunks.size(), 2u);
        EXPECT_EQ(skipped.files[file].chunks[0].text, "one two three four");
        // file counts only the present files, and that count equals the number each file was
        // written with, because only the entries after index 5 were shifted.
        EXPECT_EQ(skipped.files[file].chunks[1].text, "five " + std::to_string(file));
        ++file;
    }

    const ProcessedPaths raised = process_paths(paths, ErrorMode::Raise, parameters);
    EXPECT_TRUE(raised.files.empty());
    ASSERT_TRUE(raised.error.has_value());
    EXPECT_EQ(raised.error->kind, ErrorKind::OSError);
}

TEST_F(RealFiles, OneFileIsCutAndAnUnknownStrategyFailsPerFile) {
    const std::vector<std::string> paths = {write("only.txt", "a b c")};
    const auto skip = [&](const ChunkingParameters& parameters) {
        return process_paths(paths, ErrorMode::Skip, parameters).files;
    };
    const auto chunks = skip(ChunkingParameters{10, 0, "fixed"});
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0].chunks.size(), 1u);
    EXPECT_EQ(chunks[0].chunks[0].text, "a b c");

    // "words" is not a known strategy; in skip mode that failure removes the file instead of
    // failing the call, so no entry is left.
    EXPECT_TRUE(skip(ChunkingParameters{10, 0, "words"}).empty());
}

}  // namespace
