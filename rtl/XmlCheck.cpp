#include "rtl/XmlCheck.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "rtl/Format.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameStartChar(char32_t c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strict UTF-8 decoding: no overlong forms, no surrogates, nothing above
// U+10FFFF. Returns the length of the sequence at s[i], 0 when malformed.
size_t DecodeStrict(std::string_view s, size_t i, char32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c0 = b(0);
    if (c0 < 0x80) {
        cp = c0;
        return 1;
    }
    size_t len;
    char32_t min;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        len = 2;
        cp = c0 & 0x1F;
        min = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        len = 3;
        cp = c0 & 0x0F;
        min = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        len = 4;
        cp = c0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::string Quoted(std::string_view s) {
    std::string r = "\"";
    r += s.size() > 64 ? std::string(s.substr(0, 64)) + "..." : std::string(s);
    r += '"';
    return r;
}

struct Attribute {
    std::string_view name;
    std::string_view rawValue;
    size_t at;
};

class Checker {
public:
    Checker(std::string_view text, int maxDepth) : t_(text), maxDepth_(maxDepth < 1 ? 1 : maxDepth) {
        bindings_.emplace_back("xml", std::string(kXmlNamespace));
    }

    XmlCheckResult Run() {
        XmlCheckResult r;
        if (!CheckEncoding() || !Document()) {
            r.Ok = false;
            r.Offset = errorAt_;
            Position(errorAt_, r.Line, r.Column);
            r.Message = "Line " + IntToStr(int64_t(r.Line)) + ", column " + IntToStr(int64_t(r.Column)) + ": " +
                        error_;
        }
        return r;
    }

private:
    std::string_view t_;
    size_t p_ = 0;
    int maxDepth_;
    size_t errorAt_ = 0;
    std::string error_;

    // Namespace bindings in scope, prefix ("" for the default) and URI, the
    // innermost last; an element's end drops those it made. A packet has a
    // handful, so a look-up from the back beats hashing.
    std::vector<std::pair<std::string, std::string>> bindings_;

    bool Fail(size_t at, std::string message) {
        errorAt_ = at;
        error_ = std::move(message);
        return false;
    }

    void Position(size_t offset, size_t& line, size_t& column) const {
        line = 1;
        column = 1;
        for (size_t i = 0; i < offset && i < t_.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(t_[i]);
            if (c == '\n' || (c == '\r' && (i + 1 >= t_.size() || t_[i + 1] != '\n'))) {
                ++line;
                column = 1;
            } else if ((c & 0xC0) != 0x80 && c != '\r') {
                ++column;
            }
        }
    }

    bool AtEnd() const { return p_ >= t_.size(); }
    bool Looking(std::string_view s) const { return t_.substr(p_, s.size()) == s; }
    bool SkipSpace() {
        const size_t start = p_;
        while (!AtEnd() && IsSpace(t_[p_])) ++p_;
        return p_ > start;
    }
    char32_t CodePointAt(size_t i, size_t& len) const {
        char32_t cp = 0;
        len = DecodeStrict(t_, i, cp);  // the text was validated up front
        if (len == 0) len = 1;
        return cp;
    }

    // Every byte sequence must be UTF-8 and every character allowed in XML.
    bool CheckEncoding() {
        if (t_.size() >= 2 && ((t_[0] == '\xFE' && t_[1] == '\xFF') || (t_[0] == '\xFF' && t_[1] == '\xFE')))
            return Fail(0, "UTF-16 text is not supported");
        size_t i = 0;
        while (i < t_.size()) {
            // Printable ASCII, most of a packet, is allowed as it stands.
            const unsigned char c = static_cast<unsigned char>(t_[i]);
            if (c >= 0x20 && c < 0x80) {
                ++i;
                continue;
            }
            char32_t cp = 0;
            const size_t len = DecodeStrict(t_, i, cp);
            if (len == 0) return Fail(i, "Invalid UTF-8 byte sequence");
            if (!IsXmlChar(cp)) return Fail(i, "Character U+" + IntToHex(cp, 4) + " is not allowed in XML");
            i += len;
        }
        return true;
    }

    // Reads a Name at the position; false when none starts there.
    bool Name(std::string_view& out) {
        const size_t start = p_;
        size_t len;
        if (AtEnd() || !IsNameStartChar(CodePointAt(p_, len))) return false;
        p_ += len;
        while (!AtEnd() && IsNameChar(CodePointAt(p_, len))) p_ += len;
        out = t_.substr(start, p_ - start);
        return true;
    }

    // A name with at most one colon that neither starts nor ends it.
    bool QName(std::string_view& out, const char* what) {
        const size_t at = p_;
        if (!Name(out)) return Fail(at, std::string("Name of ") + what + " expected");
        const size_t colon = out.find(':');
        if (colon != std::string_view::npos &&
            (colon == 0 || colon + 1 == out.size() || out.find(':', colon + 1) != std::string_view::npos))
            return Fail(at, std::string("Invalid qualified name ") + Quoted(out));
        return true;
    }

    bool Document() {
        if (Looking("\xEF\xBB\xBF")) p_ += 3;
        if (Looking("<?xml") && p_ + 5 < t_.size() && (IsSpace(t_[p_ + 5]) || t_[p_ + 5] == '?')) {
            if (!XmlDeclaration()) return false;
        }
        bool doctype = false, root = false;
        for (;;) {
            SkipSpace();
            if (AtEnd()) return root ? true : Fail(p_, "No root element");
            if (Looking("<!--")) {
                if (!Comment()) return false;
            } else if (Looking("<?")) {
                if (!ProcessingInstruction()) return false;
            } else if (Looking("<!DOCTYPE")) {
                if (doctype || root) return Fail(p_, "DOCTYPE not allowed here");
                doctype = true;
                if (!Doctype()) return false;
            } else if (Looking("</")) {
                return Fail(p_, "End tag without a start tag");
            } else if (!root && Looking("<") && !Looking("<!")) {
                root = true;
                if (!Element()) return false;
            } else if (root && Looking("<") && !Looking("<!")) {
                return Fail(p_, "More than one root element");
            } else {
                return Fail(p_, root ? "Content after the root element" : "Content before the root element");
            }
        }
    }

    bool QuotedValue(std::string_view& out) {
        if (AtEnd() || (t_[p_] != '"' && t_[p_] != '\'')) return Fail(p_, "Quoted value expected");
        const char q = t_[p_];
        const size_t end = t_.find(q, p_ + 1);
        if (end == std::string_view::npos) return Fail(p_, "Unterminated quoted value");
        out = t_.substr(p_ + 1, end - p_ - 1);
        p_ = end + 1;
        return true;
    }

    bool Eq() {
        SkipSpace();
        if (AtEnd() || t_[p_] != '=') return Fail(p_, "\"=\" expected");
        ++p_;
        SkipSpace();
        return true;
    }

    bool XmlDeclaration() {
        p_ += 5;
        struct Item {
            std::string_view name;
            bool required;
        };
        static constexpr Item items[] = {{"version", true}, {"encoding", false}, {"standalone", false}};
        for (const Item& item : items) {
            const size_t before = p_;
            const bool space = SkipSpace();
            if (!space || !Looking(item.name)) {
                p_ = before;
                if (item.required) return Fail(p_, "Version missing in the XML declaration");
                continue;
            }
            p_ += item.name.size();
            const size_t at = p_;
            std::string_view v;
            if (!Eq() || !QuotedValue(v)) return false;
            if (item.name == "version") {
                bool ok = v.size() > 2 && v.substr(0, 2) == "1.";
                for (size_t i = 2; ok && i < v.size(); ++i) ok = v[i] >= '0' && v[i] <= '9';
                if (!ok) return Fail(at, "Unsupported XML version " + Quoted(v));
            } else if (item.name == "encoding") {
                std::string lower;
                for (char c : v) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
                if (lower != "utf-8") return Fail(at, "Unsupported encoding " + Quoted(v) + " (only UTF-8 is read)");
            } else if (v != "yes" && v != "no") {
                return Fail(at, "Invalid standalone value " + Quoted(v));
            }
        }
        SkipSpace();
        if (!Looking("?>")) return Fail(p_, "Malformed XML declaration");
        p_ += 2;
        return true;
    }

    bool Comment() {
        const size_t start = p_;
        p_ += 4;
        const size_t dashes = t_.find("--", p_);
        if (dashes == std::string_view::npos) return Fail(start, "Unterminated comment");
        if (dashes + 2 >= t_.size() || t_[dashes + 2] != '>') return Fail(dashes, "\"--\" inside a comment");
        p_ = dashes + 3;
        return true;
    }

    bool ProcessingInstruction() {
        const size_t start = p_;
        p_ += 2;
        std::string_view target;
        if (!Name(target)) return Fail(p_, "Processing instruction target expected");
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
            return Fail(start, "XML declaration not at the start of the document");
        if (Looking("?>")) {
            p_ += 2;
            return true;
        }
        if (!SkipSpace()) return Fail(p_, "Blank expected after the processing instruction target");
        const size_t end = t_.find("?>", p_);
        if (end == std::string_view::npos) return Fail(start, "Unterminated processing instruction");
        p_ = end + 2;
        return true;
    }

    // Skipped as a whole: quoted literals, comments and processing
    // instructions are stepped over so that their content cannot end it.
    bool Doctype() {
        const size_t start = p_;
        p_ += 9;
        std::string_view name;
        if (!SkipSpace() || !Name(name)) return Fail(p_, "Name expected in DOCTYPE");
        bool subset = false;
        while (!AtEnd()) {
            const char c = t_[p_];
            if (c == '"' || c == '\'') {
                const size_t end = t_.find(c, p_ + 1);
                if (end == std::string_view::npos) return Fail(p_, "Unterminated literal in DOCTYPE");
                p_ = end + 1;
            } else if (subset && Looking("<!--")) {
                if (!Comment()) return false;
            } else if (subset && Looking("<?")) {
                const size_t end = t_.find("?>", p_ + 2);
                if (end == std::string_view::npos) return Fail(p_, "Unterminated processing instruction");
                p_ = end + 2;
            } else if (c == '[' && !subset) {
                subset = true;
                ++p_;
            } else if (c == ']' && subset) {
                subset = false;
                ++p_;
            } else if (c == '>' && !subset) {
                ++p_;
                return true;
            } else {
                ++p_;
            }
        }
        return Fail(start, "Unterminated DOCTYPE");
    }

    // A reference at '&': a predefined entity or a character reference.
    // Appends its character to out when out is given.
    bool Reference(std::string* out) {
        const size_t start = p_;
        ++p_;
        if (!AtEnd() && t_[p_] == '#') {
            ++p_;
            const bool hex = !AtEnd() && t_[p_] == 'x';
            if (hex) ++p_;
            uint32_t v = 0;
            size_t digits = 0;
            for (; !AtEnd(); ++p_, ++digits) {
                const char c = t_[p_];
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    d = (c | 0x20) - 'a' + 10;
                else
                    break;
                v = v * (hex ? 16 : 10) + uint32_t(d);
                if (v > 0x10FFFF) v = 0x110000;  // stays invalid, never overflows
            }
            if (digits == 0 || AtEnd() || t_[p_] != ';') return Fail(start, "Malformed character reference");
            ++p_;
            if (!IsXmlChar(v)) return Fail(start, "Character reference to an invalid character");
            if (out) AppendUtf8(*out, v);
            return true;
        }
        std::string_view name;
        if (!Name(name) || AtEnd() || t_[p_] != ';') return Fail(start, "Malformed entity reference");
        ++p_;
        static constexpr std::pair<std::string_view, char> predefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& [n, ch] : predefined) {
            if (n == name) {
                if (out) *out += ch;
                return true;
            }
        }
        return Fail(start, "Undefined entity " + Quoted(name) + " (only the predefined entities are supported)");
    }

    // An attribute value: no "<", references valid. Returns the value with
    // references replaced when out is given.
    bool AttributeValue(const Attribute& a, std::string* out) {
        const size_t saved = p_;
        const size_t base = size_t(a.rawValue.data() - t_.data());
        bool ok = true;
        for (p_ = base; ok && p_ < base + a.rawValue.size();) {
            const char c = t_[p_];
            if (c == '<') {
                ok = Fail(p_, "\"<\" inside an attribute value");
            } else if (c == '&') {
                ok = Reference(out);
            } else {
                if (out) *out += c;
                ++p_;
            }
        }
        p_ = saved;
        return ok;
    }

    const std::string* Lookup(std::string_view prefix) const {
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->first == prefix) return &it->second;
        return nullptr;
    }

    void Bind(std::string prefix, std::string uri) { bindings_.emplace_back(std::move(prefix), std::move(uri)); }

    void Unbind(size_t mark) {
        if (bindings_.size() > mark) bindings_.resize(mark);
    }

    bool Namespaces(std::string_view element, size_t elementAt, std::vector<Attribute>& attrs) {
        for (const Attribute& a : attrs) {
            const bool isDefault = a.name == "xmlns";
            if (!isDefault && a.name.substr(0, 6) != "xmlns:") continue;
            std::string uri;
            if (!AttributeValue(a, &uri)) return false;
            const std::string_view prefix = isDefault ? std::string_view() : a.name.substr(6);
            if (prefix == "xmlns") return Fail(a.at, "The prefix \"xmlns\" cannot be declared");
            if (prefix == "xml") {
                if (uri != kXmlNamespace) return Fail(a.at, "The prefix \"xml\" cannot be bound to another namespace");
            } else if (uri == kXmlNamespace || uri == kXmlnsNamespace) {
                return Fail(a.at, "Reserved namespace " + Quoted(uri) + " bound to another prefix");
            }
            if (!isDefault && uri.empty()) return Fail(a.at, "Empty namespace for the prefix " + Quoted(prefix));
            Bind(std::string(prefix), std::move(uri));
        }
        const auto prefixOf = [](std::string_view n) {
            const size_t c = n.find(':');
            return c == std::string_view::npos ? std::string_view() : n.substr(0, c);
        };
        const std::string_view ep = prefixOf(element);
        if (!ep.empty()) {
            if (ep == "xmlns") return Fail(elementAt, "The prefix \"xmlns\" cannot name an element");
            if (!Lookup(ep)) return Fail(elementAt, "Undeclared namespace prefix " + Quoted(ep));
        }
        // Attribute names unique as written and as (namespace, local name).
        std::vector<std::pair<std::string, std::string_view>> expanded;
        expanded.reserve(attrs.size());
        for (const Attribute& a : attrs) {
            const std::string_view ap = prefixOf(a.name);
            if (ap.empty() || ap == "xmlns" || a.name == "xmlns") {
                expanded.emplace_back(std::string(), a.name);
                continue;
            }
            const std::string* uri = Lookup(ap);
            if (!uri) return Fail(a.at, "Undeclared namespace prefix " + Quoted(ap));
            expanded.emplace_back("{" + *uri + "}", a.name.substr(ap.size() + 1));
        }
        std::vector<size_t> order(attrs.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return expanded[x] < expanded[y]; });
        for (size_t i = 1; i < order.size(); ++i) {
            if (expanded[order[i]] == expanded[order[i - 1]]) {
                const Attribute& a = attrs[std::max(order[i], order[i - 1])];
                return Fail(a.at, "Duplicate attribute " + Quoted(a.name));
            }
        }
        return true;
    }

    // A start tag at '<'; empty is set for "<name/>".
    bool StartTag(std::string_view& name, bool& empty) {
        ++p_;
        const size_t nameAt = p_;
        if (!QName(name, "an element")) return false;
        std::vector<Attribute> attrs;
        for (;;) {
            const bool space = SkipSpace();
            if (AtEnd()) return Fail(nameAt - 1, "Unterminated start tag");
            if (t_[p_] == '>') {
                ++p_;
                empty = false;
                break;
            }
            if (Looking("/>")) {
                p_ += 2;
                empty = true;
                break;
            }
            if (!space) return Fail(p_, "Blank expected before an attribute");
            Attribute a;
            a.at = p_;
            if (!QName(a.name, "an attribute") || !Eq() || !QuotedValue(a.rawValue) || !AttributeValue(a, nullptr))
                return false;
            attrs.push_back(a);
        }
        return Namespaces(name, nameAt, attrs);
    }

    bool Element() {
        struct Open {
            std::string_view name;
            size_t at;
            size_t mark;
        };
        std::vector<Open> stack;
        for (;;) {
            if (AtEnd()) {
                const Open& o = stack.back();
                return Fail(o.at, "Element " + Quoted(o.name) + " is not closed");
            }
            const size_t at = p_;
            if (Looking("</")) {
                p_ += 2;
                std::string_view name;
                if (!Name(name)) return Fail(p_, "Name of an end tag expected");
                SkipSpace();
                if (AtEnd() || t_[p_] != '>') return Fail(p_, "\">\" expected at the end of the end tag");
                ++p_;
                const Open& o = stack.back();
                if (name != o.name)
                    return Fail(at, "End tag " + Quoted(name) + " does not match the start tag " + Quoted(o.name));
                Unbind(o.mark);
                stack.pop_back();
                if (stack.empty()) return true;
            } else if (Looking("<!--")) {
                if (!Comment()) return false;
            } else if (Looking("<![CDATA[")) {
                const size_t end = t_.find("]]>", p_ + 9);
                if (end == std::string_view::npos) return Fail(at, "Unterminated CDATA section");
                p_ = end + 3;
            } else if (Looking("<?")) {
                if (!ProcessingInstruction()) return false;
            } else if (Looking("<!")) {
                return Fail(at, "Markup declaration not allowed inside an element");
            } else if (Looking("<")) {
                if (int(stack.size()) >= maxDepth_)
                    return Fail(at, "Elements nested deeper than " + IntToStr(maxDepth_) + " levels");
                const size_t mark = bindings_.size();
                std::string_view name;
                bool empty = false;
                if (!StartTag(name, empty)) return false;
                if (empty) {
                    Unbind(mark);
                    if (stack.empty()) return true;
                } else {
                    stack.push_back({name, at, mark});
                }
            } else if (t_[p_] == '&') {
                if (!Reference(nullptr)) return false;
            } else {
                if (Looking("]]>")) return Fail(at, "\"]]>\" inside character data");
                ++p_;
                // The character data up to the next markup, reference or "]" at once.
                while (p_ < t_.size() && t_[p_] != '<' && t_[p_] != '&' && t_[p_] != ']') ++p_;
            }
        }
    }
};

}  // namespace

XmlCheckResult CheckXmlWellFormed(std::string_view text, int maxDepth) {
    return Checker(text, maxDepth).Run();
}

}  // namespace rtl
