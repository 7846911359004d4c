// Exception types of the run-time layer; what() is the message shown to the user.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
};

// A text that does not convert to a number or a date.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened, read or written. Cause, when given, is the reason alone (the
// system's error text, or what was wrong with the file), for a caller that words its own message.
class EInOutError : public Exception {
public:
    using Exception::Exception;
    EInOutError(const std::string& Message, const std::string& Cause) : Exception(Message), FCause(Cause) {}
    const std::string& Cause() const noexcept { return FCause; }

private:
    std::string FCause;
};

// The silent abort: ends a command without any message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};
