/*
 * Serves memory by moving cursor_ forward through the current block up to limit_, and opens a new
 * block when a request does not fit. New blocks double from 16 KiB until they reach 1 MiB. A
 * request larger than a quarter of the next block size gets a block of its own and leaves the
 * current cursor untouched. copy and reserve are built on allocate, and reserve can extend a
 * buffer in place only while the buffer ends exactly at cursor_.
 */
#include "html/node_arena.h"

#include <cstdint>
#include <cstring>

namespace velmora::html {
namespace {

constexpr std::size_t largest_block = 1024 * 1024;

std::byte* align_up(std::byte* pointer, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    // Rounds up to the next multiple of alignment, and the mask only works when alignment is a
    // power of two; for example, address 0x1003 with alignment 8 gives 0x1008.
    const auto aligned = (address + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    return pointer + (aligned - address);
}

}  // namespace

void* NodeArena::allocate(std::size_t size, std::size_t alignment) {
    if (cursor_ != nullptr) {
        std::byte* start = align_up(cursor_, alignment);
        // Alignment padding can push start past limit_, so that is tested before the subtraction.
        if (start <= limit_ && static_cast<std::size_t>(limit_ - start) >= size) {
            cursor_ = start + size;
            return start;
        }
    }
    return allocate_in_new_block(size, alignment);
}

void* NodeArena::allocate_in_new_block(std::size_t size, std::size_t alignment) {
    // The extra alignment bytes leave room for align_up to move the start forward inside the fresh
    // buffer.
    const std::size_t padded = size + alignment;
    if (padded > next_block_size_ / 4) {
        // A large buffer gets a block of its own, so that the current block stays in use.
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(padded));
        return align_up(blocks_.back().get(), alignment);
    }
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(next_block_size_));
    cursor_ = blocks_.back().get();
    limit_ = cursor_ + next_block_size_;
    if (next_block_size_ < largest_block) next_block_size_ *= 2;
    std::byte* start = align_up(cursor_, alignment);
    cursor_ = start + size;
    return start;
}

std::string_view NodeArena::copy(std::string_view text) {
    if (text.empty()) return {};
    char* data = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(data, text.data(), text.size());
    return {data, text.size()};
}

char* NodeArena::reserve(char* data, std::size_t size, std::size_t& capacity, std::size_t needed) {
    if (needed <= capacity) return data;
    auto* end = reinterpret_cast<std::byte*>(data) + capacity;
    // In-place growth needs the buffer's end to be the cursor itself, since any later allocation
    // in this block sits directly after it.
    if (data != nullptr && end == cursor_ && static_cast<std::size_t>(limit_ - cursor_) >= needed - capacity) {
        cursor_ += needed - capacity;
        capacity = needed;
        return data;
    }
    std::size_t grown = capacity * 2;
    if (grown < needed) grown = needed;
    if (grown < 16) grown = 16;
    char* moved = static_cast<char*>(allocate(grown, 1));
    if (size != 0) std::memcpy(moved, data, size);
    capacity = grown;
    return moved;
}

}  // namespace velmora::html
