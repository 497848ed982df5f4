#pragma once
// Test data built in code: TIFF structures in either byte order, JPEG
// segments and small JPEG images.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_data {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One directory entry; the value goes into the entry when it has 4 bytes or
// fewer, else into the value area after its directory.
struct Entry {
    Entry() = default;
    Entry(uint16_t tag, uint16_t type, uint32_t count, Bytes value = {})
        : Tag(tag), Type(type), Count(count), Value(std::move(value)) {}

    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    Bytes Value;
    int SubIfd = -1;                // the field holds this directory's offset
    std::optional<uint32_t> Field;  // the field as given (an offset of any value)
};

struct Ifd {
    Ifd(std::vector<Entry> entries = {}, int next = -1) : Entries(std::move(entries)), Next(next) {}

    std::vector<Entry> Entries;
    int Next = -1;                    // next-IFD offset: this directory's
    std::optional<uint32_t> NextRaw;  // or this number
};

class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian) : big_(bigEndian) {}

    Bytes U16(uint16_t v) const {
        return big_ ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
    }
    Bytes U32(uint32_t v) const {
        return big_ ? Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
                    : Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }

    Entry Ascii(uint16_t tag, std::string_view text) const {
        Bytes v = Text(text);
        v.push_back(0);
        return {tag, 2, uint32_t(v.size()), v};
    }
    Entry Short(uint16_t tag, uint16_t v) const { return {tag, 3, 1, U16(v)}; }
    Entry Shorts(uint16_t tag, std::initializer_list<uint16_t> vs) const {
        Bytes b;
        for (uint16_t v : vs) {
            const Bytes x = U16(v);
            b.insert(b.end(), x.begin(), x.end());
        }
        return {tag, 3, uint32_t(vs.size()), b};
    }
    Entry Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32(v)}; }
    Entry Undefined(uint16_t tag, const Bytes& v) const { return {tag, 7, uint32_t(v.size()), v}; }
    Entry Pointer(uint16_t tag, int ifd) const {
        Entry e(tag, 4, 1);
        e.SubIfd = ifd;
        return e;
    }
    // An entry whose 4-byte field is given as a number.
    Entry Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) const {
        Entry e(tag, type, count);
        e.Field = field;
        return e;
    }

    // Header, then the directories in order, each followed by its values;
    // then the extra bytes. IFD0 is the first directory unless ifd0 is set.
    Bytes Build(const std::vector<Ifd>& ifds, const Bytes& extra = {}, std::optional<uint32_t> ifd0 = {},
                uint32_t* extraOffset = nullptr) const {
        std::vector<uint32_t> pos;
        uint32_t at = 8;
        for (const Ifd& d : ifds) {
            pos.push_back(at);
            at += 2 + 12 * uint32_t(d.Entries.size()) + 4;
            for (const Entry& e : d.Entries)
                if (e.Value.size() > 4) at += uint32_t(e.Value.size());
        }
        if (extraOffset) *extraOffset = at;
        Bytes out = Cat({big_ ? Text("MM") : Text("II"), U16(42), U32(ifd0 ? *ifd0 : (ifds.empty() ? 0 : pos[0]))});
        for (size_t i = 0; i < ifds.size(); ++i) {
            const Ifd& d = ifds[i];
            Bytes area;
            uint32_t areaAt = pos[i] + 2 + 12 * uint32_t(d.Entries.size()) + 4;
            Bytes dir = U16(uint16_t(d.Entries.size()));
            for (const Entry& e : d.Entries) {
                Bytes field(4, 0);
                if (e.Field) {
                    field = U32(*e.Field);
                } else if (e.SubIfd >= 0) {
                    field = U32(pos[size_t(e.SubIfd)]);
                } else if (e.Value.size() <= 4) {
                    std::copy(e.Value.begin(), e.Value.end(), field.begin());
                } else {
                    field = U32(areaAt + uint32_t(area.size()));
                    area.insert(area.end(), e.Value.begin(), e.Value.end());
                }
                for (const Bytes& part : {U16(e.Tag), U16(e.Type), U32(e.Count), field})
                    dir.insert(dir.end(), part.begin(), part.end());
            }
            const uint32_t next = d.NextRaw ? *d.NextRaw : (d.Next >= 0 ? pos[size_t(d.Next)] : 0);
            for (const Bytes& part : {dir, U32(next), area}) out.insert(out.end(), part.begin(), part.end());
        }
        return Cat({out, extra});
    }

private:
    bool big_;
};

// FF, the marker, the big-endian length (payload + 2) and the payload.
inline Bytes Segment(uint8_t marker, const Bytes& payload) {
    const size_t n = payload.size() + 2;
    return Cat({{0xFF, marker, uint8_t(n >> 8), uint8_t(n)}, payload});
}

inline Bytes ExifSegment(const Bytes& tiff) { return Segment(0xE1, Cat({Bytes{'E', 'x', 'i', 'f', 0, 0}, tiff})); }

// A JFIF APP0 segment of the given major version.
inline Bytes JfifSegment(uint8_t major = 1) {
    return Segment(0xE0, {'J', 'F', 'I', 'F', 0, major, 2, 1, 0, 72, 0, 72, 0, 0});
}

// A baseline frame header of width x height pixels.
inline Bytes Sof0(uint16_t width, uint16_t height) {
    return Segment(0xC0,
                   {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
}

// The start-of-scan segment, some image data and EOI.
inline Bytes ScanAndEnd() {
    return Cat({Segment(0xDA, {1, 1, 0, 0, 0x3F, 0}), {0x12, 0x34, 0xFF, 0x00, 0x56}, {0xFF, 0xD9}});
}

// SOI, the segments, a frame header of 32 x 16 unless one is given, SOS,
// image data and EOI.
inline Bytes Jpeg(std::initializer_list<Bytes> segments, bool addFrame = true) {
    Bytes out{0xFF, 0xD8};
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    if (addFrame) {
        const Bytes f = Sof0(32, 16);
        out.insert(out.end(), f.begin(), f.end());
    }
    const Bytes tail = ScanAndEnd();
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A complete JPEG image of exactly size bytes (at least 25), for thumbnails.
inline Bytes ThumbnailJpeg(size_t size) {
    Bytes b = Cat({{0xFF, 0xD8}, Sof0(8, 8)});
    size_t rest = size - b.size() - 2;
    while (rest > 0) {
        const size_t seg = std::min<size_t>(rest, 65535 + 2);
        b = Cat({b, Segment(0xFE, Bytes(seg - 4, 'x'))});
        rest -= seg;
    }
    return Cat({b, {0xFF, 0xD9}});
}

}  // namespace test_data
