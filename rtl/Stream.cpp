/*
 * Reads, writes and seeks over bytes in memory. Both stream classes share ReadAt and SeekTarget,
 * which work on the position they are given. A position may lie past the end: a read there gives 0
 * bytes, and a write first fills the gap with zeros.
 */
#include "rtl/Stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace rtl {
namespace {

// Target of a seek, or -1 when it would fall before the start or overflow.
int64_t SeekTarget(int64_t pos, int64_t size, int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos : size;
    // The base is never negative, so only a positive offset can overflow. From the end of 10
    // bytes, offset -3 gives 7.
    if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) return -1;
    int64_t target = base + offset;
    return target < 0 ? -1 : target;
}

size_t ReadAt(const uint8_t* data, size_t size, int64_t& pos, void* buffer, size_t count) {
    // Rejecting positions at or past the end keeps the subtraction below from wrapping. A short
    // read returns what is left.
    if (count == 0 || pos < 0 || uint64_t(pos) >= size) return 0;
    size_t n = std::min(count, size - size_t(pos));
    std::memcpy(buffer, data + pos, n);
    pos += int64_t(n);
    return n;
}

}  // namespace

TMemoryStream::TMemoryStream(const void* bytes, size_t count)
    : data_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count) {}

size_t TMemoryStream::Read(void* buffer, size_t count) { return ReadAt(data_.data(), data_.size(), pos_, buffer, count); }

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    // A write that would exceed the largest possible size is refused whole, with data and position
    // unchanged.
    if (uint64_t(pos_) > data_.max_size() - count) return 0;
    const size_t end = size_t(pos_) + count;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // What lies past the end is appended, not zero-filled first.
    if (size_t(pos_) > data_.size()) data_.resize(size_t(pos_));
    // Splits the write into an overwritten and an appended part. With 4 bytes held, position 2 and
    // count 5, two bytes are overwritten, three appended, and the size becomes 7.
    const size_t inside = std::min(count, data_.size() - size_t(pos_));
    if (inside > 0) std::memcpy(data_.data() + pos_, bytes, inside);
    data_.insert(data_.end(), bytes + inside, bytes + count);
    pos_ = int64_t(end);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t t = SeekTarget(pos_, Size(), offset, origin);
    // A refused seek leaves the position alone, and the caller gets the old one back.
    if (t >= 0) pos_ = t;
    return pos_;
}

bool TMemoryStream::SetSize(int64_t size) {
    if (size < 0 || uint64_t(size) > data_.max_size()) return false;
    data_.resize(size_t(size));
    // Shrinking pulls the position back to the new end; growing adds zero bytes and leaves it
    // where it was.
    if (pos_ > size) pos_ = size;
    return true;
}

void TMemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

size_t TByteViewStream::Read(void* buffer, size_t count) {
    return ReadAt(data_.data(), data_.size(), pos_, buffer, count);
}

// Follows the same rules as TMemoryStream::Seek, including positions past the end.
int64_t TByteViewStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t t = SeekTarget(pos_, Size(), offset, origin);
    if (t >= 0) pos_ = t;
    return pos_;
}

}  // namespace rtl
