#pragma once
// File-name wildcard masks, matched without regard to letter case: "?" is one
// code point, "*" any run (path delimiters included), "[abc]" one of a set,
// "[a-z]" a range, "[!a-z]" any code point outside the set. There is no
// escape character; "]" outside a set and "-" at either end of a set are
// ordinary characters.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rtl {

enum class WildcardError {
    None,
    UnclosedSet,    // "[" without its "]"
    EmptySet,       // "[]" or "[!]"
    ReversedRange,  // "[z-a]"
};

// A mask parsed once and matched against any number of texts.
class WildcardMask {
public:
    explicit WildcardMask(std::string_view mask);

    bool IsValid() const noexcept { return error_ == WildcardError::None; }
    WildcardError Error() const noexcept { return error_; }
    // Byte offset in the mask of the "[" that opens the malformed set.
    size_t ErrorOffset() const noexcept { return errorOffset_; }
    // A sentence describing why the mask is malformed; empty when it is valid.
    std::string ErrorMessage() const;
    const std::string& Text() const noexcept { return mask_; }

    // Whether the whole UTF-8 text matches; nullopt for a malformed mask.
    std::optional<bool> Matches(std::string_view text) const;

private:
    enum class Kind : unsigned char { Literal, AnyOne, AnyRun, Set };
    struct Token {
        Kind kind;
        bool negated;       // Set
        char32_t value;     // Literal: the folded code point
        size_t first;       // Set: its ranges in ranges_
        size_t count;
    };

    bool TokenMatches(const Token& t, char32_t cp) const;

    std::string mask_;
    std::vector<Token> tokens_;
    std::vector<std::pair<char32_t, char32_t>> ranges_;
    WildcardError error_ = WildcardError::None;
    size_t errorOffset_ = 0;
};

// One-off forms of the above.
bool IsValidWildcard(std::string_view mask);
std::optional<bool> MatchesWildcard(std::string_view mask, std::string_view text);

}  // namespace rtl
