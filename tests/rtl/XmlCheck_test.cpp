#include "rtl/XmlCheck.h"

#include <gtest/gtest.h>

#include <string>

using namespace rtl;

namespace {

struct Case {
    const char* what;
    std::string text;
    bool ok;
    const char* message;  // part of the error message
    size_t line = 0;
    size_t column = 0;
};

const std::string kPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Test\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmp:CreateDate=\"2023-05-01T12:30:45\" xmp:Rating=\"3\">\n"
    "   <xmp:Label xml:lang=\"en\">Caf\xC3\xA9 &amp; &#x42;ar &#233;</xmp:Label>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "                                                   \n"
    "<?xpacket end=\"w\"?>";

std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s;
}

}  // namespace

TEST(XmlCheck, Cases) {
    const Case cases[] = {
        {"xmp packet", kPacket, true, ""},
        {"bom and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone='yes'?><a/>", true, ""},
        {"comment pi cdata", "<!-- c --><a><?pi data?><![CDATA[<not> & markup]]><!----></a><!-- after -->", true, ""},
        {"doctype skipped", "<!DOCTYPE a SYSTEM \"http://x/a.dtd\" [<!ENTITY e \"]>\"><!-- ] > -->]><a/>", true, ""},
        {"default namespace", "<a xmlns=\"urn:a\"><b xmlns=\"\"/></a>", true, ""},
        {"same local name, other namespace", "<a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" p:x=\"1\" q:x=\"2\" x=\"3\"/>", true,
         ""},
        {"prefix out of scope", "<a><b xmlns:p=\"urn:p\"/><p:c/></a>", false, "Undeclared namespace prefix \"p\"", 1, 25},
        {"empty", "", false, "No root element", 1, 1},
        {"blanks only", "  \n ", false, "No root element", 2, 2},
        {"text before root", "x<a/>", false, "Content before the root element", 1, 1},
        {"two roots", "<a/>\n<b/>", false, "More than one root element", 2, 1},
        {"text after root", "<a/>x", false, "Content after the root element", 1, 5},
        {"end tag first", "</a>", false, "End tag without a start tag", 1, 1},
        {"mismatched end tag", "<a>\n  <b></a></b>", false, "End tag \"a\" does not match the start tag \"b\"", 2, 6},
        {"not closed", "<a><b></b>", false, "Element \"a\" is not closed", 1, 1},
        {"unquoted attribute", "<a x=1/>", false, "Quoted value expected", 1, 6},
        {"attribute without blank", "<a x='1'y='2'/>", false, "Blank expected before an attribute", 1, 9},
        {"duplicate attribute", "<a x='1' x='2'/>", false, "Duplicate attribute \"x\"", 1, 10},
        {"duplicate after expansion", "<a xmlns:p='urn:z' xmlns:q='urn:z' p:x='1' q:x='2'/>", false,
         "Duplicate attribute \"q:x\""},
        {"lt in attribute", "<a x='<'/>", false, "\"<\" inside an attribute value", 1, 7},
        {"undeclared prefix", "<p:a/>", false, "Undeclared namespace prefix \"p\"", 1, 2},
        {"xml prefix predeclared", "<a xml:lang='de' xml:space='preserve'/>", true, ""},
        {"xml prefix rebound", "<a xmlns:xml='urn:x'/>", false, "cannot be bound"},
        {"xmlns declared", "<a xmlns:xmlns='urn:x'/>", false, "cannot be declared"},
        {"empty prefix namespace", "<a xmlns:p=''/>", false, "Empty namespace"},
        {"two colons", "<a:b:c/>", false, "Invalid qualified name"},
        {"entities", "<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x1F600;</a>", true, ""},
        {"unknown entity", "<a>&nbsp;</a>", false, "Undefined entity \"nbsp\"", 1, 4},
        {"declared entity not expanded", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", false, "Undefined entity \"e\""},
        {"bare ampersand", "<a>a & b</a>", false, "Malformed entity reference", 1, 6},
        {"char ref to nul", "<a>&#0;</a>", false, "invalid character"},
        {"char ref to surrogate", "<a>&#xD800;</a>", false, "invalid character"},
        {"char ref too large", "<a>&#x110000;</a>", false, "invalid character"},
        {"char ref huge", "<a>&#99999999999999999999;</a>", false, "invalid character"},
        {"char ref without digits", "<a>&#x;</a>", false, "Malformed character reference"},
        {"cdata end in text", "<a>]]></a>", false, "\"]]>\" inside character data", 1, 4},
        {"unterminated cdata", "<a><![CDATA[x</a>", false, "Unterminated CDATA section"},
        {"double dash in comment", "<a><!-- a -- b --></a>", false, "\"--\" inside a comment", 1, 11},
        {"unterminated comment", "<a/><!-- x", false, "Unterminated comment"},
        {"declaration not first", " <?xml version='1.0'?><a/>", false, "XML declaration not at the start"},
        {"declaration without version", "<?xml encoding='UTF-8'?><a/>", false, "Version missing"},
        {"other encoding", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>", false, "Unsupported encoding"},
        {"doctype after root", "<a/><!DOCTYPE a>", false, "DOCTYPE not allowed here"},
        {"unterminated doctype", "<!DOCTYPE a [ <!ENTITY x 'y'> <a/>", false, "Unterminated DOCTYPE"},
        {"doctype inside element", "<a><!DOCTYPE a></a>", false, "Markup declaration not allowed"},
        {"invalid utf-8", "<a>\xC3(</a>", false, "Invalid UTF-8", 1, 4},
        {"overlong utf-8", "<a>\xC0\xBC</a>", false, "Invalid UTF-8"},
        {"control character", std::string("<a>\x01</a>"), false, "U+0001 is not allowed"},
        {"nul byte", std::string("<a/>\0", 5), false, "U+0000 is not allowed", 1, 5},
        {"utf-16", "\xFF\xFE<\0a\0/\0>\0", false, "UTF-16"},
        {"non-ascii names", "<\xC3\xA9l\xC3\xA9ment attr\xC3\xA9='1'>x</\xC3\xA9l\xC3\xA9ment>", true, ""},
        {"column counts characters", "<a>\xC3\xA9\xC3\xA9&x</a>", false, "Malformed entity reference", 1, 6},
        {"name starting with digit", "<1a/>", false, "Name of an element expected"},
        {"crlf lines", "<a>\r\n\r\n<b></a>", false, "does not match", 3, 4},
        {"depth 256", Nested(256), true, ""},
        {"depth 257", Nested(257), false, "nested deeper than 256 levels", 1, 769},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XmlCheckResult r = CheckXmlWellFormed(c.text);
        EXPECT_EQ(r.Ok, c.ok) << r.Message;
        if (c.ok) {
            EXPECT_TRUE(r.Message.empty());
            continue;
        }
        EXPECT_NE(r.Message.find(c.message), std::string::npos) << r.Message;
        if (c.line) {
            EXPECT_EQ(r.Line, c.line);
            EXPECT_EQ(r.Column, c.column);
            EXPECT_EQ(r.Message.rfind("Line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": ", 0),
                      0u)
                << r.Message;
        }
    }
}

TEST(XmlCheck, DepthLimitIsAParameter) {
    EXPECT_TRUE(CheckXmlWellFormed(Nested(3), 3));
    EXPECT_FALSE(CheckXmlWellFormed(Nested(4), 3));
    EXPECT_TRUE(CheckXmlWellFormed(Nested(2000), 4000));
}

TEST(XmlCheck, EveryTruncationOfAPacketFails) {
    // A cut packet must fail cleanly, at every length.
    for (size_t n = 0; n + 1 < kPacket.size(); ++n) {
        const size_t rootEnd = kPacket.find("</x:xmpmeta>") + 12;
        if (n >= rootEnd) break;  // the rest is trailing padding and a PI
        EXPECT_FALSE(CheckXmlWellFormed(kPacket.substr(0, n))) << n;
    }
}
