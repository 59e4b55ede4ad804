// The state of one bad-block scan, shared by the scan's parts (core/VuvAraz_scan.cpp,
// core/VuvAraz_markjudge.cpp).
#pragma once

#include <memory>
#include <vector>

#include "core/ImagePageIndex.h"
#include "core/VuvAraz.h"

struct VuvAraz::ScanState {
    u8* info;
    int hostOption8;  // byte order of 16-bit data, asked once per scan
    u32 marksFound;   // marks found since the last ID check that the option word let pass
    int result;       // 1 once a mark read failed
    int active;       // sockets in use when the block's scan began
    // Per device block, the sockets whose mark read bad (of the sockets the scan read).
    std::vector<u8> marks = {};
    // While marks are judged: per device block and socket index (block * 4 + s), the mark pages
    // (bit n: the n-th) whose mark read bad.
    std::vector<u8> pageMarks = {};
    // While the data file's marks are not checked and the scheme checks pages: per device block,
    // the pages its page check read.
    std::vector<std::vector<u32>> checkPages = {};
    // The image's pages, for the marks judged: made on the first question.
    std::unique_ptr<vuvaraz::ImagePageIndex> images = {};
};
