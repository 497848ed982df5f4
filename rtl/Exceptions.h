#pragma once
// The exception base of rtl/ and the layers above: every error the program raises on
// purpose carries its class name (for log lines) and a message.
#include <exception>
#include <string>

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

#define RTL_EXCEPTION_CLASS(Name, Base)                                       \
    class Name : public Base {                                                \
    public:                                                                   \
        using Base::Base;                                                     \
        const char* ClassName() const noexcept override { return #Name; }     \
    }

// A text that is no valid number or date, an impossible date.
RTL_EXCEPTION_CLASS(EConvertError, Exception);
// A value outside the range its type can hold.
RTL_EXCEPTION_CLASS(ERangeError, Exception);
// A refused operating-system call; the message holds the code and its text.
class EOSError : public Exception {
public:
    EOSError(std::string message, unsigned long code) : Exception(std::move(message)), code_(code) {}
    const char* ClassName() const noexcept override { return "EOSError"; }
    unsigned long ErrorCode() const noexcept { return code_; }

private:
    unsigned long code_;
};

// Class name of any exception for log lines.
inline const char* ExceptionClassName(const std::exception& e) noexcept {
    if (auto* r = dynamic_cast<const Exception*>(&e)) return r->ClassName();
    return "std::exception";
}

}  // namespace rtl
