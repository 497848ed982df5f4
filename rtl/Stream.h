#pragma once
// Byte streams: an abstract stream and memory streams over a byte buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rtl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Copies up to count bytes; returns how many came (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Returns how many bytes were written (0 for a read-only stream).
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // The new position; a position below 0 is refused (the old one stays).
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() const = 0;
    // False when the stream cannot take that size.
    virtual bool SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    // Read/Write of exactly count bytes: false when fewer moved.
    bool ReadBuffer(void* buffer, size_t count) { return Read(buffer, count) == count; }
    bool WriteBuffer(const void* buffer, size_t count) { return Write(buffer, count) == count; }
};

// Owns a growable byte buffer; writing past the end extends it.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
    TMemoryStream(const void* bytes, size_t count);

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() const override { return int64_t(data_.size()); }
    bool SetSize(int64_t size) override;

    const std::vector<uint8_t>& Bytes() const { return data_; }
    std::vector<uint8_t>& Bytes() { return data_; }
    const uint8_t* Memory() const { return data_.data(); }
    void Clear();

private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;  // may lie past the end after a seek
};

// Read-only view of bytes owned by someone else, who keeps them alive.
class TByteViewStream : public TStream {
public:
    explicit TByteViewStream(std::span<const uint8_t> bytes) : data_(bytes) {}
    TByteViewStream(const void* bytes, size_t count)
        : data_(static_cast<const uint8_t*>(bytes), count) {}

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() const override { return int64_t(data_.size()); }
    bool SetSize(int64_t) override { return false; }
    std::span<const uint8_t> View() const { return data_; }

protected:
    TByteViewStream() = default;
    // Points the stream at another block (empty for none) and rewinds it.
    void SetMemory(const void* bytes, size_t count) {
        data_ = std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), count);
        pos_ = 0;
    }
    const uint8_t* Memory() const { return data_.data(); }

private:
    std::span<const uint8_t> data_;
    int64_t pos_ = 0;
};

}  // namespace rtl
