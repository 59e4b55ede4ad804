#include "bbm/SchemeUnit.h"
#include "platform/debug.h"
#include "platform/strfmt.h"
#include "schemes/skip/bbmark_descriptor.h"
#include "schemes/skip/standalone_skip.h"

namespace {
constexpr const char* kFile = "..\\BBMgr_VHU_TBLW5C";
constexpr skip::SkipUnit kUnit{
    .file = kFile,
};
constexpr u16 kLineNoMemory = 97;
constexpr u16 kLineBusWidth = 113;

// Bad-block marks: the low byte of spare words 0, 1 and 5 (words 2 to 4 are read and
// ignored). A block is bad where all three differ from the value the scan compares with; the
// same list serves either bus width. The list has room for nine codes.
constexpr u32 kSpecialBBMarkEntries = 9;
constexpr skip::MarkRun kSpecialBBMark[] = {
    {0, 2, skip::kMarkLowByteAnd}, {5, 1, skip::kMarkLowByteAnd}, {6, 1, skip::kMarkEnd}};
} // namespace

// The plain skip mapping with a fixed bad-block mark; a socket with device block 0 or 1 bad is
// failed.
class BBMgr_VHU_TBLW5C final : public skip::StandaloneSkip {
public:
    template <class... Args>
    explicit BBMgr_VHU_TBLW5C(Args... args) : StandaloneSkip(kUnit, args...), m_pSpecialBBMark(m_prog_api_p)
    {
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The base's Initialize, then the mark descriptor (once).
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_pSpecialBBMark)
            return;
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            ThrowError(553, kLineBusWidth, kFile, "device\tdata width specified niether 16\tnor\t8!?");
        // Without its descriptor the scan would have no marks to read.
        if (!skip::BuildMarkDescriptor(m_pSpecialBBMark, kSpecialBBMarkEntries, kSpecialBBMark))
            ThrowError(553, kLineNoMemory, kFile, skip::kMarkDescriptorNoMemory);
    }

    // The base evaluation; then, for the sockets it let pass or the host kept going, every
    // listed block 0 or 1 posts its line and fails the socket again (data 0).
    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        bool stop = false;
        for (int s = 0; s < 4; ++s) {
            for (const BadBlkTable& e : BadBlockList(s)) {
                const char* format = e.dwBadBlock == 0   ? "\tMBBS block of DUT%d\tis bad\n"
                                     : e.dwBadBlock == 1 ? "\tIFBS block of DUT%d\tis bad\n"
                                                         : nullptr;
                if (!format)
                    continue;
                m_prog_api_p->EventLogPost(strprintf(format, socket_number(s)).c_str());
                if ((m_prog_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 0) & 0xFF) == 0)
                    stop = true;
            }
        }
        return stop;
    }

    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBMark.get(); }

    ~BBMgr_VHU_TBLW5C() override { dbgputs("BBMgr_VHU_TBLW5C:\tdtor\n"); }

private:
    skip::MarkDescriptor m_pSpecialBBMark; // from the first Initialize on; returned with the scheme
};

BB_SCHEME_UNIT(BBMgr_VHU_TBLW5C, "VHU File System for TBLW5C", kFile, 146)
