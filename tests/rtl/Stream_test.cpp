#include "rtl/Stream.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "rtl/Format.h"

namespace {

TEST(Stream, MemoryStreamGrowsAndSeeks) {
    rtl::TMemoryStream m;
    EXPECT_EQ(m.Write("abc", 3), 3u);
    EXPECT_EQ(m.Size(), 3);
    EXPECT_EQ(m.Seek(-1, rtl::TSeekOrigin::soEnd), 2);
    EXPECT_EQ(m.Write("XY", 2), 2u);
    EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), "abXY");
    EXPECT_EQ(m.Seek(-10, rtl::TSeekOrigin::soCurrent), 4);  // refused: stays
    m.SetPosition(6);                                        // past the end: a gap of zeros
    m.Write("z", 1);
    EXPECT_EQ(m.Size(), 7);
    EXPECT_EQ(m.Bytes()[4], 0);
    char buf[8] = {};
    m.SetPosition(5);
    EXPECT_EQ(m.Read(buf, 8), 2u);
    EXPECT_EQ(m.Read(buf, 8), 0u);
    m.SetPosition(100);
    EXPECT_EQ(m.Read(buf, 1), 0u);
    EXPECT_TRUE(m.SetSize(2));
    EXPECT_EQ(m.Position(), 2);
    EXPECT_FALSE(m.SetSize(-1));
    EXPECT_EQ(m.Seek(INT64_MAX, rtl::TSeekOrigin::soEnd), 2);  // overflow refused
}

TEST(Stream, MemoryStreamOverBytes) {
    const uint8_t bytes[] = {1, 2, 3};
    rtl::TMemoryStream m(bytes, 3);
    uint8_t b[3];
    EXPECT_TRUE(m.ReadBuffer(b, 3));
    EXPECT_EQ(b[2], 3);
    EXPECT_FALSE(m.ReadBuffer(b, 1));
}

TEST(Stream, ByteViewIsReadOnly) {
    const uint8_t bytes[] = {9, 8, 7};
    rtl::TByteViewStream v(bytes, 3);
    EXPECT_EQ(v.Write("x", 1), 0u);
    EXPECT_FALSE(v.SetSize(1));
    v.Seek(1, rtl::TSeekOrigin::soBeginning);
    uint8_t b[4];
    EXPECT_EQ(v.Read(b, 4), 2u);
    EXPECT_EQ(b[0], 8);
    EXPECT_EQ(v.Position(), 3);
}

TEST(Format, IndexedArguments) {
    EXPECT_EQ(rtl::Format("F/%2:.1f", {5, 1, 5.66}), "F/5.7");
    EXPECT_EQ(rtl::Format("%1:d %0:d %d", {1, 2}), "2 1 2");
    EXPECT_EQ(rtl::Format("%5:d|", {1}), "|");
    EXPECT_EQ(rtl::Format("%.2d%.2d", {1, 0}), "0100");
}

}  // namespace
