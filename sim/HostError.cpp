/*
 * Builds the error's text once, at construction, so that what() only hands out a finished string;
 * a null file becomes empty, a null message stays absent.
 */
#include "sim/HostError.h"

namespace sim {

HostError::HostError(u32 code, u16 line, const char* file, const char* message)
    : code_(code), line_(line), file_(file ? file : "")
{
    if (message)
        message_ = message;
    what_ = "error " + std::to_string(code_) + " at " + file_ + " line " + std::to_string(line_);
    if (message_)
        what_ += ": " + *message_;
}

const std::string& HostError::message() const
{
    static const std::string none;
    return message_ ? *message_ : none;
}

} // namespace sim
