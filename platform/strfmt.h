// printf-style formatting into a std::string, for the system's message texts.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/types.h"

std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vstrprintf(const char* fmt, std::va_list ap) __attribute__((format(printf, 1, 0)));
// "3, 5-9, 12": ascending numbers (block numbers, say) as runs.
std::string number_runs(const std::vector<u32>& numbers);
