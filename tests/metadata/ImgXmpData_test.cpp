#include "metadata/ImgXmpData.h"

#include <gtest/gtest.h>

#include <string>

#include "metadata/ImgMetaBase.h"
#include "rtl/Stream.h"

namespace {

const std::string kPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmp:CreateDate=\"2023-05-01T12:30:45\" xmp:Rating=\"3\">\n"
    "   <xmp:Label>Caf\xC3\xA9 &amp; <![CDATA[<b>]]>&#x42;</xmp:Label>\n"
    "   <xmp:Empty/>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

std::string ReadBack(const TXMPData& xmp) {
    rtl::TMemoryStream out;
    xmp.SaveToStream(out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
}

void Load(TXMPData& xmp, const std::string& bytes, int64_t lead = 0, int64_t size = -1) {
    std::string all = std::string(size_t(lead), 'x') + bytes;
    rtl::TMemoryStream in(all.data(), all.size());
    in.SetPosition(lead);
    xmp.ReadFromStream(in, size);
    EXPECT_EQ(in.Position(), lead);
}

}  // namespace

TEST(ImgXmpData, ReadAndSaveKeepTheBytesWithTheRepairs) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {kPacket, kPacket},
        {kPacket + std::string(5, '\0'), kPacket},
        {kPacket.substr(1), kPacket},
        {"<a/>", "<a/>"},
    };
    for (const Case& c : cases) {
        TXMPData xmp;
        Load(xmp, c.in, 7);
        EXPECT_EQ(xmp.Packet, c.out);
        EXPECT_EQ(ReadBack(xmp), c.out);
    }
}

TEST(ImgXmpData, DescriptionGivesNameValueLines) {
    TXMPData xmp;
    Load(xmp, kPacket);
    const std::vector<std::string> want = {
        "rdf:about=",
        "xmlns:xmp=http://ns.adobe.com/xap/1.0/",
        "xmp:CreateDate=2023-05-01T12:30:45",
        "xmp:Rating=3",
        "xmp:Label=Caf\xC3\xA9 & <b>B",
        "xmp:Empty=",
    };
    EXPECT_EQ(xmp.NameValues, want);
}

TEST(ImgXmpData, MalformedPacketsRaiseAndLeaveNoLines) {
    const std::string cases[] = {
        "",
        std::string(4, '\0'),
        "<a><b></a>",
        "<x:a/>",
        // Entities are never expanded, external ones never opened.
        "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
    };
    for (const std::string& c : cases) {
        TXMPData xmp;
        xmp.NameValues = {"old"};
        try {
            Load(xmp, c);
            ADD_FAILURE() << "no error for " << c;
        } catch (const EImgMetaReader& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
        EXPECT_TRUE(xmp.NameValues.empty());
    }
}

TEST(ImgXmpData, SizeIsBoundByTheStream) {
    TXMPData xmp;
    Load(xmp, "<a/>", 3, 1000000000);
    EXPECT_EQ(xmp.Packet, "<a/>");
    Load(xmp, "<a/>trailing", 0, 4);
    EXPECT_EQ(xmp.Packet, "<a/>");
}

TEST(ImgXmpData, EmptyPacketWritesNothing) {
    TXMPData xmp;
    EXPECT_EQ(ReadBack(xmp), "");
}

TEST(ImgXmpData, SignatureTest) {
    struct Case {
        std::string bytes;
        bool match;
    } cases[] = {
        {std::string(XmpSignature) + "<x/>", true},
        {std::string(XmpSignature), true},
        {std::string(XmpSignature.substr(0, 28)), false},
        {"http://ns.adobe.com/xmp/extension/\0", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::string all = "ab" + c.bytes;
        rtl::TMemoryStream s(all.data(), all.size());
        s.SetPosition(2);
        EXPECT_EQ(CheckXmpSignature(s), c.match);
        EXPECT_EQ(s.Position(), c.match ? 31 : 2);
    }
}

TEST(ImgXmpData, EveryCutOfAPacketParsesOrRaises) {
    for (size_t n = 0; n <= kPacket.size(); ++n) {
        TXMPData xmp;
        try {
            Load(xmp, kPacket.substr(0, n));
        } catch (const EImgMetaReader&) {
            EXPECT_TRUE(xmp.NameValues.empty());
        }
    }
}
