#include "metadata/ImgXmpData.h"

#include <algorithm>

#include "metadata/ImgMetaBase.h"
#include "rtl/Stream.h"
#include "rtl/Utf.h"
#include "rtl/XmlCheck.h"

namespace {

// Walks a document that the checker has accepted: markup is known to be
// well-formed, so the scan only has to find its pieces.
class TXmpScanner {
public:
    explicit TXmpScanner(std::string_view text) : s_(text) {}

    void Run(std::vector<std::string>& lines) {
        while (pos_ < s_.size()) {
            const size_t lt = s_.find('<', pos_);
            if (lt == std::string_view::npos) {
                Text(s_.substr(pos_));
                break;
            }
            Text(s_.substr(pos_, lt - pos_));
            pos_ = lt;
            if (Starts("<!--"))
                SkipPast("-->");
            else if (Starts("<![CDATA[")) {
                const size_t end = s_.find("]]>", pos_ + 9);
                if (inValue_) value_ += s_.substr(pos_ + 9, end - pos_ - 9);
                pos_ = end == std::string_view::npos ? s_.size() : end + 3;
            } else if (Starts("<?"))
                SkipPast("?>");
            else if (Starts("<!"))
                SkipDoctype();
            else if (Starts("</"))
                EndTag(lines);
            else
                StartTag(lines);
        }
    }

private:
    struct TAttr {
        std::string_view Name;
        std::string_view Raw;  // the value as it stands, references not decoded
    };

    bool Starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
    void SkipPast(std::string_view end) {
        const size_t e = s_.find(end, pos_);
        pos_ = e == std::string_view::npos ? s_.size() : e + end.size();
    }
    void SkipDoctype() {
        // Brackets of an internal subset hold markup with ">" in it.
        int bracket = 0;
        char quote = 0;
        for (++pos_; pos_ < s_.size(); ++pos_) {
            const char c = s_[pos_];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[')
                ++bracket;
            else if (c == ']')
                --bracket;
            else if (c == '>' && bracket <= 0) {
                ++pos_;
                return;
            }
        }
    }
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    std::string_view Name() {
        const size_t start = pos_;
        while (pos_ < s_.size() && !IsBlank(s_[pos_]) && s_[pos_] != '>' && s_[pos_] != '/' && s_[pos_] != '=')
            ++pos_;
        return s_.substr(start, pos_ - start);
    }
    void Blanks() {
        while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    }

    // The five predefined entities and character references; the checker
    // has refused every other reference.
    static std::string Decode(std::string_view t) {
        std::string out;
        out.reserve(t.size());
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '&') {
                // Up to the next reference at once.
                const size_t amp = std::min(t.find('&', i), t.size());
                out.append(t.substr(i, amp - i));
                i = amp - 1;
                continue;
            }
            const size_t semi = t.find(';', i);
            if (semi == std::string_view::npos) {
                out += t.substr(i);
                break;
            }
            const std::string_view ref = t.substr(i + 1, semi - i - 1);
            if (ref == "lt") out += '<';
            else if (ref == "gt") out += '>';
            else if (ref == "amp") out += '&';
            else if (ref == "apos") out += '\'';
            else if (ref == "quot") out += '"';
            else if (!ref.empty() && ref[0] == '#') {
                char32_t cp = 0;
                const bool hex = ref.size() > 1 && ref[1] == 'x';
                for (char c : ref.substr(hex ? 2 : 1)) {
                    const int d = c >= '0' && c <= '9' ? c - '0'
                                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
                    cp = cp * (hex ? 16 : 10) + char32_t(d);
                    if (cp > 0x10FFFF) break;
                }
                rtl::AppendUtf8(out, cp);
            }
            i = semi;
        }
        return out;
    }

    void StartTag(std::vector<std::string>& lines) {
        ++pos_;
        const std::string_view name = Name();
        std::vector<TAttr>& attrs = attrs_;  // its room is kept from tag to tag
        attrs.clear();
        bool empty = false;
        for (;;) {
            Blanks();
            if (pos_ >= s_.size()) break;
            if (s_[pos_] == '>') {
                ++pos_;
                break;
            }
            if (s_[pos_] == '/') {
                empty = true;
                ++pos_;
                continue;
            }
            const std::string_view an = Name();
            if (an.empty()) {  // cannot happen in checked text; never loop
                ++pos_;
                continue;
            }
            Blanks();
            if (pos_ < s_.size() && s_[pos_] == '=') ++pos_;
            Blanks();
            if (pos_ >= s_.size()) break;
            const char quote = s_[pos_];
            const size_t end = s_.find(quote, pos_ + 1);
            const size_t stop = end == std::string_view::npos ? s_.size() : end;
            attrs.push_back({an, s_.substr(pos_ + 1, stop - pos_ - 1)});
            pos_ = stop + 1;
        }
        ++depth_;
        if (depth_ == 2 && name == "rdf:RDF" && !seenRdf_) {
            seenRdf_ = true;
            inRdf_ = true;
        } else if (depth_ == 3 && inRdf_ && name == "rdf:Description") {
            inDescription_ = true;
            for (const TAttr& a : attrs) lines.push_back(std::string(a.Name) + "=" + Decode(a.Raw));
        } else if (depth_ == 4 && inDescription_) {
            inValue_ = true;
            valueName_ = name;
            value_.clear();
        }
        if (empty) Close(lines);
    }

    void EndTag(std::vector<std::string>& lines) {
        SkipPast(">");
        Close(lines);
    }

    void Close(std::vector<std::string>& lines) {
        if (depth_ == 4 && inValue_) {
            lines.push_back(std::string(valueName_) + "=" + value_);
            inValue_ = false;
        } else if (depth_ == 3)
            inDescription_ = false;
        else if (depth_ == 2)
            inRdf_ = false;
        --depth_;
    }

    void Text(std::string_view t) {
        if (inValue_ && !t.empty()) value_ += Decode(t);
    }

    std::vector<TAttr> attrs_;

    std::string_view s_;
    size_t pos_ = 0;
    int depth_ = 0;
    bool seenRdf_ = false, inRdf_ = false, inDescription_ = false, inValue_ = false;
    std::string_view valueName_;
    std::string value_;
};

}  // namespace

void TXMPData::ReadFromStream(rtl::TStream& stream, int64_t size) {
    const int64_t start = stream.Position();
    const int64_t left = std::max<int64_t>(stream.Size() - start, 0);
    // Never more than the stream still holds, whatever the segment claims.
    const int64_t n = size < 0 ? left : std::min(size, left);
    Packet.assign(size_t(n), '\0');
    Packet.resize(stream.Read(Packet.data(), Packet.size()));
    if (Packet.starts_with("?xpacket")) Packet.insert(Packet.begin(), '<');
    while (!Packet.empty() && Packet.back() == '\0') Packet.pop_back();
    stream.SetPosition(start);
    Parse();
}

void TXMPData::Parse() {
    NameValues.clear();
    const rtl::XmlCheckResult check = rtl::CheckXmlWellFormed(Packet);
    if (!check) throw EImgMetaReader(check.Message);
    TXmpScanner(Packet).Run(NameValues);
}

void TXMPData::SaveToStream(rtl::TStream& stream) const {
    if (!Packet.empty()) stream.WriteBuffer(Packet.data(), Packet.size());
}

bool IsXmpPacketOf(std::string_view packet, std::span<const uint8_t> bytes) {
    std::string_view read(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!read.empty() && read.back() == '\0') read.remove_suffix(1);
    if (read.starts_with("?xpacket")) return packet.size() == read.size() + 1 && packet[0] == '<' && packet.substr(1) == read;
    return packet == read;
}

bool CheckXmpSignature(rtl::TStream& stream) {
    const int64_t start = stream.Position();
    char sig[XmpSignature.size()];
    if (stream.Read(sig, sizeof sig) == sizeof sig && std::string_view(sig, sizeof sig) == XmpSignature) return true;
    stream.SetPosition(start);
    return false;
}
