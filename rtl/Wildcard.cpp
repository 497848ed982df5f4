#include "rtl/Wildcard.h"

#include "rtl/Format.h"
#include "rtl/UnicodeCase.h"
#include "rtl/Utf.h"

namespace rtl {

namespace {

// The one form of a code point that all its case variants share.
char32_t Fold(char32_t cp) { return LowerCodePoint(UpperCodePoint(cp)); }

bool InRange(char32_t cp, char32_t lo, char32_t hi) { return cp >= lo && cp <= hi; }

}  // namespace

WildcardMask::WildcardMask(std::string_view mask) : mask_(mask) {
    size_t i = 0;
    while (i < mask.size()) {
        const size_t start = i;
        const char32_t cp = DecodeUtf8(mask, i);
        if (cp == '*') {
            if (tokens_.empty() || tokens_.back().kind != Kind::AnyRun) tokens_.push_back({Kind::AnyRun, false, 0, 0, 0});
        } else if (cp == '?') {
            tokens_.push_back({Kind::AnyOne, false, 0, 0, 0});
        } else if (cp == '[') {
            Token t{Kind::Set, false, 0, ranges_.size(), 0};
            if (i < mask.size() && mask[i] == '!') {
                t.negated = true;
                ++i;
            }
            bool closed = false;
            while (i < mask.size()) {
                if (mask[i] == ']') {
                    ++i;
                    closed = true;
                    break;
                }
                const char32_t lo = DecodeUtf8(mask, i);
                char32_t hi = lo;
                // "a-z"; a hyphen before the closing bracket is itself.
                if (i + 1 < mask.size() && mask[i] == '-' && mask[i + 1] != ']') {
                    ++i;
                    hi = DecodeUtf8(mask, i);
                    if (hi < lo) {
                        error_ = WildcardError::ReversedRange;
                        errorOffset_ = start;
                        return;
                    }
                }
                ranges_.emplace_back(lo, hi);
            }
            if (!closed) {
                error_ = WildcardError::UnclosedSet;
                errorOffset_ = start;
                return;
            }
            t.count = ranges_.size() - t.first;
            if (t.count == 0) {
                error_ = WildcardError::EmptySet;
                errorOffset_ = start;
                return;
            }
            tokens_.push_back(t);
        } else {
            tokens_.push_back({Kind::Literal, false, Fold(cp), 0, 0});
        }
    }
}

std::string WildcardMask::ErrorMessage() const {
    const char* why = nullptr;
    switch (error_) {
        case WildcardError::None: return {};
        case WildcardError::UnclosedSet: why = "the set has no closing \"]\""; break;
        case WildcardError::EmptySet: why = "the set is empty"; break;
        case WildcardError::ReversedRange: why = "the range's bounds are in reverse order"; break;
    }
    return "Invalid mask \"" + mask_ + "\" at position " + IntToStr(int64_t(errorOffset_) + 1) + ": " + why;
}

bool WildcardMask::TokenMatches(const Token& t, char32_t cp) const {
    switch (t.kind) {
        case Kind::Literal: return Fold(cp) == t.value;
        case Kind::AnyOne: return true;
        case Kind::AnyRun: return false;
        case Kind::Set: break;
    }
    const char32_t upper = UpperCodePoint(cp);
    const char32_t lower = LowerCodePoint(cp);
    const char32_t folded = Fold(cp);
    bool found = false;
    for (size_t k = t.first; k < t.first + t.count && !found; ++k) {
        const auto [lo, hi] = ranges_[k];
        found = InRange(cp, lo, hi) || InRange(upper, lo, hi) || InRange(lower, lo, hi) || InRange(folded, lo, hi) ||
                (lo == hi && Fold(lo) == folded);
    }
    return found != t.negated;
}

std::optional<bool> WildcardMask::Matches(std::string_view text) const {
    if (!IsValid()) return std::nullopt;
    // Greedy runs: on a mismatch, let the last "*" take one more code point.
    size_t p = 0, t = 0;
    size_t starToken = tokens_.size(), starText = 0;
    while (t < text.size()) {
        if (p < tokens_.size() && tokens_[p].kind == Kind::AnyRun) {
            starToken = p++;
            starText = t;
            continue;
        }
        size_t next = t;
        const char32_t cp = DecodeUtf8(text, next);
        if (p < tokens_.size() && TokenMatches(tokens_[p], cp)) {
            ++p;
            t = next;
            continue;
        }
        if (starToken == tokens_.size()) return false;
        DecodeUtf8(text, starText);
        t = starText;
        p = starToken + 1;
    }
    while (p < tokens_.size() && tokens_[p].kind == Kind::AnyRun) ++p;
    return p == tokens_.size();
}

bool IsValidWildcard(std::string_view mask) { return WildcardMask(mask).IsValid(); }

std::optional<bool> MatchesWildcard(std::string_view mask, std::string_view text) {
    return WildcardMask(mask).Matches(text);
}

}  // namespace rtl
