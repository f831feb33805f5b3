/*
 * Presents either the caller's bytes or Own through Bytes and Size. Both are set again whenever
 * Own changes, because a reallocation would leave Bytes dangling.
 */
#include "io/InBuffer.h"

#include <utility>

void InBuffer::Borrow(const unsigned char* p, size_t n) {
    Own.clear();
    Bytes = p;
    Size = n;
    IsBorrowed = true;
}

unsigned char* InBuffer::Writable() {
    if (IsBorrowed) {
        Own.assign(Bytes, Bytes + Size);
        IsBorrowed = false;
        Sync();
    }
    return Own.data();
}

void InBuffer::resize(size_t n) {
    // Copies borrowed bytes into Own first; otherwise the resize would lose them.
    Writable();
    Own.resize(n);
    Sync();
}

std::vector<unsigned char> InBuffer::TakeStorage() {
    std::vector<unsigned char> storage;
    storage.swap(Own);
    Sync();
    IsBorrowed = false;
    return storage;
}

void InBuffer::GiveStorage(std::vector<unsigned char>&& storage) {
    Own = std::move(storage);
    IsBorrowed = false;
    Sync();
}
