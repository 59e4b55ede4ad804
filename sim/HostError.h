// The simulated host's ExceptionThrow: the error travels as a C++ exception back to whoever
// called into the module (a test or the job runner), carrying the module's code, line, source
// file and message.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/types.h"

namespace sim {

class HostError : public std::exception {
public:
    HostError(u32 code, u16 line, const char* file, const char* message);

    u32 code() const { return code_; }
    u16 line() const { return line_; }
    const std::string& file() const { return file_; }
    bool has_message() const { return message_.has_value(); }
    const std::string& message() const; // empty when there is none
    const char* what() const noexcept override { return what_.c_str(); }

private:
    u32 code_;
    u16 line_;
    std::string file_;
    std::optional<std::string> message_;
    std::string what_;
};

} // namespace sim
