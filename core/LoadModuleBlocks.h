// The two data blocks the load-module format carries beside the code. The loader and the host
// read them; the module itself does not.
#pragma once

#include <array>
#include <string>

#include "platform/types.h"

inline constexpr std::size_t LM_CONFIG_BLOCK_SIZE = 4164;
inline constexpr std::size_t LM_CONFIG_TEXT_AREA = 4096;
inline constexpr u32 LM_CONFIG_MAGIC = 0x2BAD4ADA;
inline constexpr std::size_t ALG_ID_BLOCK_SIZE = 1052;

// The configuration text: one "key=value" line per entry.
std::string LoadModuleConfigText();
// The configuration block, integers big-endian, load address 0 (the loader relocates it).
const std::array<u8, LM_CONFIG_BLOCK_SIZE>& LoadModuleConfigBlock();

// The identification text: five lines, the last without a line feed.
std::string AlgorithmIdentificationText();
const std::array<u8, ALG_ID_BLOCK_SIZE>& AlgorithmIdentificationBlock();
