#pragma once
// A small well-formedness checker for XML 1.0 documents with namespaces,
// UTF-8 input only. It checks, it builds nothing: elements and their end
// tags, attributes (quoted, unique also after namespace expansion), declared
// namespace prefixes ("xml" is predeclared), comments, processing
// instructions, CDATA sections, the five predefined entities and character
// references. A DOCTYPE is skipped without reading or expanding anything;
// a reference to any other entity is an error. Nothing external is opened.
#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

constexpr int XmlDefaultMaxDepth = 256;

struct XmlCheckResult {
    bool Ok = true;
    // When not Ok: "Line L, column C: what is wrong".
    std::string Message;
    // 1-based line and column (in characters) and byte offset of the error.
    size_t Line = 0;
    size_t Column = 0;
    size_t Offset = 0;

    explicit operator bool() const { return Ok; }
};

// Checks that the text is one well-formed XML document: an optional UTF-8
// byte-order mark and XML declaration, exactly one root element, elements
// nested at most maxDepth levels deep.
XmlCheckResult CheckXmlWellFormed(std::string_view text, int maxDepth = XmlDefaultMaxDepth);

}  // namespace rtl
