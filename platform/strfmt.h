// printf-style formatting into a std::string, for the system's message texts.
#pragma once

#include <cstdarg>
#include <string>

std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vstrprintf(const char* fmt, std::va_list ap) __attribute__((format(printf, 1, 0)));
