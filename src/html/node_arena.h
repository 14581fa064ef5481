#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora::html {

// The memory of one parsed document: nodes, names, attribute values and text data are carved
// out of large blocks that are released together with the document, so building a node costs a
// pointer bump and dropping the tree costs one free per block. Nothing in the blocks has a
// destructor.
class NodeArena {
public:
    NodeArena() = default;
    NodeArena(NodeArena&&) noexcept = default;
    NodeArena& operator=(NodeArena&&) noexcept = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    // Uninitialised memory for `size` bytes aligned to `alignment` (a power of two, at most
    // alignof(std::max_align_t)).
    void* allocate(std::size_t size, std::size_t alignment);

    // A copy of `text` in the arena.
    std::string_view copy(std::string_view text);

    // Makes room for `needed` bytes in a buffer that holds `size` bytes at `data` with room for
    // `capacity`: grows it in place when it is the last allocation of the current block,
    // otherwise moves it to a new buffer of at least twice the capacity. Returns the buffer and
    // updates `capacity`.
    char* reserve(char* data, std::size_t size, std::size_t& capacity, std::size_t needed);

private:
    void* allocate_in_new_block(std::size_t size, std::size_t alignment);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* cursor_ = nullptr;  // free space of the current block
    std::byte* limit_ = nullptr;
    std::size_t next_block_size_ = 16 * 1024;
};

}  // namespace velmora::html
