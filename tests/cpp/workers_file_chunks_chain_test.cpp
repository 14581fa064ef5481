/*
 * Exercises FileChunksChain, whose nodes each hold a vector of FileChunks and are joined by
 * append, and FirstErrorSlot, which keeps only the first error offered to it. Chains are built
 * from the shared paths vector, so entries can be checked by address. names_of renders each node
 * as a bracketed group, which shows both the order and the node boundaries. The tests cover empty
 * parts, flattening, destroying a very long chain and offers made from several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bindings/workers/file_chunks_chain.h"
#include "bindings/workers/first_error_slot.h"

namespace {

using velmora::FileChunks;
using velmora::FileChunksChain;
using velmora::FirstErrorSlot;
using velmora::RawChunk;

// Paths that the chains below refer to.
const std::vector<std::string> paths = {"a", "b", "c", "d", "e", "f"};

FileChunksChain chain_of(std::initializer_list<std::size_t> entries) {
    std::vector<FileChunks> files;
    for (std::size_t entry : entries) {
        // Each entry points at paths[entry] and carries one chunk whose text is that name, so
        // flatten's output can be checked against paths by index.
        files.push_back(FileChunks{&paths[entry], {RawChunk{paths[entry], 0, 1, 0}}});
    }
    return FileChunksChain(std::move(files));
}

std::string names_of(const FileChunksChain& chain) {
    std::string names;
    // Iterating a chain yields one vector per node.
    for (const auto& files : chain) {
        names += '[';
        for (const FileChunks& file : files) names += *file.path;
        names += ']';
    }
    return names;
}

TEST(FileChunksChain, AnEmptyListMakesTheEmptyChain) {
    const FileChunksChain chain(std::vector<FileChunks>{});
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(chain.node_count(), 0u);
    EXPECT_EQ(chain.begin(), chain.end());
}

TEST(FileChunksChain, AppendKeepsTheOrderAndTheCounts) {
    struct Case {
        std::vector<std::vector<std::size_t>> parts;
        std::string names;
        std::size_t nodes;
    };
    // An empty part adds no node. For example, the last case's six parts give four nodes holding
    // six files.
    const Case cases[] = {
        {{{}, {}}, "", 0},
        {{{0, 1}, {}}, "[ab]", 1},
        {{{}, {0, 1}}, "[ab]", 1},
        {{{0}, {1, 2}}, "[a][bc]", 2},
        {{{0}, {}, {1}, {2, 3}, {}, {4, 5}}, "[a][b][cd][ef]", 4},
    };
    for (const Case& c : cases) {
        FileChunksChain chain;
        std::size_t files = 0;
        for (const auto& part : c.parts) {
            std::vector<FileChunks> list;
            for (std::size_t entry : part) list.push_back(FileChunks{&paths[entry], {}});
            files += part.size();
            FileChunksChain right(std::move(list));
            // append moves right's entries in, and the check below confirms right is left empty.
            chain.append(std::move(right));
            EXPECT_TRUE(right.empty());
        }
        EXPECT_EQ(names_of(chain), c.names);
        EXPECT_EQ(chain.node_count(), c.nodes) << c.names;
        EXPECT_EQ(chain.file_count(), files) << c.names;
    }
}

TEST(FileChunksChain, FlattenMovesEveryEntryOutFrontToBack) {
    FileChunksChain chain = chain_of({0, 1});
    chain.append(chain_of({2}));
    chain.append(chain_of({3, 4, 5}));
    // flatten is called on an rvalue and leaves the chain empty, which the last check relies on.
    const std::vector<FileChunks> all = std::move(chain).flatten();
    ASSERT_EQ(all.size(), paths.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].path, &paths[i]);
        ASSERT_EQ(all[i].chunks.size(), 1u);
        EXPECT_EQ(all[i].chunks[0].text, paths[i]);
    }
    EXPECT_TRUE(chain.empty());
}

// One node per path of a large call: destroying the chain must not recurse per node.
TEST(FileChunksChain, ALongChainIsDestroyedWithoutDeepRecursion) {
    FileChunksChain chain;
    // Each append adds a node of one entry, so the chain ends with 300000 nodes. The test passes
    // only if tearing it down does not overflow the stack.
    for (int i = 0; i < 300000; ++i) chain.append(chain_of({0}));
    EXPECT_EQ(chain.node_count(), 300000u);
}

TEST(FirstErrorSlot, KeepsTheFirstErrorAndNeverReplacesIt) {
    FirstErrorSlot slot;
    EXPECT_TRUE(slot.offer(velmora::os_error("first")));
    velmora::PendingError second = velmora::value_error("second");
    EXPECT_FALSE(slot.offer(std::move(second)));
    // A refused offer leaves its argument untouched, so second still holds its message after the
    // move.
    EXPECT_EQ(second.message, "second");  // left to the caller to discard
    const auto taken = slot.take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->kind, velmora::ErrorKind::OSError);
    EXPECT_EQ(taken->message, "first");
    // take empties the slot, so a second take finds nothing.
    EXPECT_FALSE(slot.take().has_value());
}

TEST(FirstErrorSlot, OfThreadsOfferingAtOnceExactlyOneIsStored) {
    for (int round = 0; round < 20; ++round) {
        FirstErrorSlot slot;
        std::atomic<int> stored{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                if (slot.offer(velmora::os_error(std::to_string(t)))) ++stored;
            });
        }
        go = true;
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(stored.load(), 1);
        EXPECT_TRUE(slot.take().has_value());
    }
}

}  // namespace
