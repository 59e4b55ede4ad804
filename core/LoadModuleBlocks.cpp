/*
 * Builds two fixed-size byte blocks, each from a text assembled by its own function. A block is
 * filled once, in a zeroed static array on the first call to its getter, and later calls return a
 * reference to that same array. Both getters place their texts through put_text, at offsets that
 * together lay out the block.
 */
#include "core/LoadModuleBlocks.h"

#include <algorithm>

#include "platform/endian.h"

namespace {
constexpr const char* kIdentity = "6475038R";
constexpr const char* kFamilyTitle = "NAND Flash Device Algorithm";
// The build date and signature are filled in by the release process; a development build
// carries these neutral values.
constexpr const char* kBuildDate = "January 01 2000 00:00:00";
constexpr const char* kSignature = "0000000000000000000000000000000000000000000000000000000000";

template <std::size_t N>
void put_text(std::array<u8, N>& block, std::size_t offset, std::size_t size, const std::string& text)
{
    // Longer text is cut to `size`, and no terminator is written: shorter text is followed by
    // zeros because the callers start from a zeroed block. offset + size must stay within N.
    std::copy_n(text.begin(), std::min(size, text.size()), block.begin() + static_cast<std::ptrdiff_t>(offset));
}
} // namespace

std::string LoadModuleConfigText()
{
    std::string t;
    t.append("OSE_LM_IDENTITY=").append(kIdentity).append("\n");
    t += "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n";
    t += "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n";
    t += "OSE_LM_POOL_SIZE=0x8000\n";
    t += "OSE_LM_SUPERVISOR_MODE=YES\n";
    t.append("OSE_LM_MAIN_NAME=").append(kIdentity).append("\n");
    t += "OSE_LM_MAIN_STACK_SIZE=0x1000\n";
    t += "OSE_LM_MAIN_PRIORITY=20\n";
    return t;
}

const std::array<u8, LM_CONFIG_BLOCK_SIZE>& LoadModuleConfigBlock()
{
    static const std::array<u8, LM_CONFIG_BLOCK_SIZE> block = [] {
        std::array<u8, LM_CONFIG_BLOCK_SIZE> b{};
        const std::string text = LoadModuleConfigText();
        store_be32(&b[0], LM_CONFIG_MAGIC);
        store_be32(&b[4], static_cast<u32>(LM_CONFIG_TEXT_AREA));
        // This is the length before put_text cuts anything, so the text must fit
        // LM_CONFIG_TEXT_AREA for the two to agree.
        store_be32(&b[8], static_cast<u32>(text.size()));
        put_text(b, 36, 32, "OSE load module");
        // 68 + 4096 = 4164: the text area ends exactly at the block's end.
        put_text(b, 68, LM_CONFIG_TEXT_AREA, text);
        return b;
    }();
    return block;
}

std::string AlgorithmIdentificationText()
{
    std::string t;
    t += "OS=OSE 4.3.1\n";
    t.append("Compiler=GNU C++ ").append(__VERSION__).append("\n");
    t.append("Builddate=").append(kBuildDate).append("\n");
    t += "Encryption=1\n";
    t.append("Signature=").append(kSignature);
    return t;
}

const std::array<u8, ALG_ID_BLOCK_SIZE>& AlgorithmIdentificationBlock()
{
    static const std::array<u8, ALG_ID_BLOCK_SIZE> block = [] {
        std::array<u8, ALG_ID_BLOCK_SIZE> b{};
        put_text(b, 0, 40, kFamilyTitle);
        // The title has bytes 0 to 39; 40 + 1012 = 1052 uses up the block.
        put_text(b, 40, 1012, AlgorithmIdentificationText());
        return b;
    }();
    return block;
}
