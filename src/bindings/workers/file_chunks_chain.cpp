/*
 * Builds, links and flattens a singly linked chain of FileChunks lists. Head, tail and the node
 * and file counts are kept in step, so that append runs in constant time and flatten can reserve
 * exactly. An empty list never makes a node, so every node holds at least one file.
 */
#include "bindings/workers/file_chunks_chain.h"

#include <utility>

namespace velmora {

FileChunksChain::FileChunksChain(std::vector<FileChunks> files) {
    if (files.empty()) return;
    file_count_ = files.size();
    head_ = std::make_unique<Node>(Node{std::move(files), nullptr});
    tail_ = head_.get();
    node_count_ = 1;
}

FileChunksChain::FileChunksChain(FileChunksChain&& other) noexcept
    : head_(std::move(other.head_)),
      tail_(std::exchange(other.tail_, nullptr)),
      node_count_(std::exchange(other.node_count_, 0)),
      file_count_(std::exchange(other.file_count_, 0)) {}

FileChunksChain& FileChunksChain::operator=(FileChunksChain&& other) noexcept {
    if (this != &other) {
        clear();
        head_ = std::move(other.head_);
        tail_ = std::exchange(other.tail_, nullptr);
        node_count_ = std::exchange(other.node_count_, 0);
        file_count_ = std::exchange(other.file_count_, 0);
    }
    return *this;
}

FileChunksChain::~FileChunksChain() { clear(); }

void FileChunksChain::clear() noexcept {
    // One node at a time: letting each node's `next` destroy the rest would recurse once per
    // node, and a call over many files makes many nodes.
    std::unique_ptr<Node> node = std::move(head_);
    while (node) node = std::move(node->next);
    tail_ = nullptr;
    node_count_ = 0;
    file_count_ = 0;
}

void FileChunksChain::append(FileChunksChain&& right) noexcept {
    // Returns early on self-append, since linking the tail to its own head would make a cycle.
    if (right.empty() || &right == this) return;
    if (empty()) {
        *this = std::move(right);
        return;
    }
    tail_->next = std::move(right.head_);
    tail_ = std::exchange(right.tail_, nullptr);
    // The counts add up: 2 nodes and 5 files plus 1 node and 3 files give 3 nodes and 8 files.
    node_count_ += std::exchange(right.node_count_, 0);
    file_count_ += std::exchange(right.file_count_, 0);
}

std::vector<FileChunks> FileChunksChain::flatten() && {
    std::vector<FileChunks> all;
    // file_count_ is the exact total, so the vector never reallocates.
    all.reserve(file_count_);
    for (std::vector<FileChunks>& files : *this) {
        for (FileChunks& file : files) all.push_back(std::move(file));
    }
    // Drops the moved-from nodes and resets the counts.
    clear();
    return all;
}

}  // namespace velmora
