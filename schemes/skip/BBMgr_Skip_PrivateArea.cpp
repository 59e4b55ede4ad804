/*
 * Limits a skip scheme to a block count taken from the job settings. Initialize checks the spare
 * size first, then reads the count and checks it against the device; NumBlocksProgGet afterwards
 * caps the image with it.
 */
#include <algorithm>

#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "schemes/skip/standalone_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_Skip_PrivateArea";
constexpr skip::SkipUnit kUnit{
    .file = kFile,
};
constexpr u16 kLineSpareWords = 84;
constexpr u16 kLineMissing = 92;
constexpr u16 kLineOverRange = 97;

constexpr u32 kSpareWords = 64;
constexpr u32 kDefaultPrivateBlocks = 33;
} // namespace

// The plain skip mapping over as many logical blocks as the private area has: the area bounds
// the number of logical blocks, not the device blocks they land on.
class BBMgr_Skip_PRA final : public skip::SkipFromFirst {
public:
    template <class... Args>
    explicit BBMgr_Skip_PRA(Args... args) : SkipFromFirst(kUnit, args...)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Static and fed by a shape alone, so the fit can be judged without a scheme object;
    // Initialize applies the same test.
    static bbm::DeviceFit DeviceNeeds(const bbm::DeviceShape& device)
    {
        if (device.spare_words() != kSpareWords)
            return bbm::DeviceRefusal{553, kLineSpareWords, "Only Large page devices supportted by this BBM now",
                                      "64 spare words a page"};
        return std::nullopt;
    }

    void Initialize() override
    {
        dbgputs("BBMgr_Skip_PRA::Initialize ()\n");
        BadBlockMgr::Initialize();
        bbm::RefuseUnfit(*this, DeviceNeeds(bbm::ShapeOf(*this)), kFile);
        // Set again on each call, so no count from an earlier Initialize lingers; a missing
        // setting still raises an error rather than running with 33.
        m_private_blocks = kDefaultPrivateBlocks;
        if (!m_prog_api_p->SFValueGet("Blocks of Private Area", &m_private_blocks))
            ThrowError(553, kLineMissing, kFile, "Missed Special Feature 'Blocks of Private Area'");
        // The limit itself passes: with 1024 blocks and a bad-block maximum of 20, 1004 is
        // accepted and 1005 refused.
        if (m_private_blocks > m_dev_blocks - m_blk_bad_max)
            ThrowError(553, kLineOverRange, kFile, "the value of 'Blocks of Private Area' is over range!");
        dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_private_blocks));
    }

    // With 33 private blocks, a 50-block image gives 33 and a 20-block image 20.
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, m_private_blocks); }
    ~BBMgr_Skip_PRA() override { dbgputs("BBMgr_Skip_PRA: dtor\n"); }

    u32 m_private_blocks = kDefaultPrivateBlocks; // blocks of the private area
};

BB_SCHEME_UNIT(BBMgr_Skip_PRA, "Skip Bad Blocks within PrivateArea", kFile, 107)
