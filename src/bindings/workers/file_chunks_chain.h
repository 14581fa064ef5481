#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "bindings/workers/file_chunks.h"

namespace velmora {

// The results of a worker call: a chain of non-empty lists of FileChunks, the lists and their
// entries in path order. Each piece of work returns a chain and a join links two of them in
// constant time, so results are never copied on the way back.
class FileChunksChain {
    struct Node {
        std::vector<FileChunks> files;
        std::unique_ptr<Node> next;
    };

public:
    // Iterates over the chain's lists, front to back.
    template <class List, class NodeType>
    class ListIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::vector<FileChunks>;
        using difference_type = std::ptrdiff_t;
        using pointer = List*;
        using reference = List&;

        ListIterator() = default;
        explicit ListIterator(NodeType* node) : node_(node) {}
        reference operator*() const { return node_->files; }
        pointer operator->() const { return &node_->files; }
        ListIterator& operator++() {
            node_ = node_->next.get();
            return *this;
        }
        ListIterator operator++(int) {
            ListIterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const ListIterator&, const ListIterator&) = default;

    private:
        NodeType* node_ = nullptr;
    };
    using iterator = ListIterator<std::vector<FileChunks>, Node>;
    using const_iterator = ListIterator<const std::vector<FileChunks>, const Node>;

    FileChunksChain() noexcept = default;

    // A chain of the one list `files`, or the empty chain when `files` is empty.
    explicit FileChunksChain(std::vector<FileChunks> files);

    FileChunksChain(FileChunksChain&& other) noexcept;
    FileChunksChain& operator=(FileChunksChain&& other) noexcept;
    ~FileChunksChain();

    // Links `right` behind this chain's tail, in constant time; `right` is left empty.
    void append(FileChunksChain&& right) noexcept;

    bool empty() const noexcept { return head_ == nullptr; }
    std::size_t node_count() const noexcept { return node_count_; }
    std::size_t file_count() const noexcept { return file_count_; }

    iterator begin() noexcept { return iterator(head_.get()); }
    iterator end() noexcept { return iterator(); }
    const_iterator begin() const noexcept { return const_iterator(head_.get()); }
    const_iterator end() const noexcept { return const_iterator(); }

    // All entries in one list, moved out front to back; the chain is left empty.
    std::vector<FileChunks> flatten() &&;

private:
    void clear() noexcept;

    std::unique_ptr<Node> head_;
    Node* tail_ = nullptr;
    std::size_t node_count_ = 0;
    std::size_t file_count_ = 0;
};

}  // namespace velmora
