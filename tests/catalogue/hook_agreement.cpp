#include "catalogue/hook_agreement.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "bbm/BadBlockMgr.h"
#include "bbm/DeviceFields.h"
#include "platform/endian.h"
#include "platform/strfmt.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;

// Spare bytes as "12-15 48" from page offsets.
std::string spare_text(const std::vector<u32>& offsets, u32 main_bytes)
{
    std::vector<u32> spare;
    for (u32 i : offsets)
        spare.push_back(i - main_bytes);
    return list_text(spare);
}

// The sockets of a replacement answer for one socket: "own bytes 2048-2055", "the whole page
// its own", "left out", "as the image's".
std::string replacement_text(const bbm::PageReplacement& r, std::size_t s)
{
    const u8 bit = static_cast<u8>(1u << s);
    if (r.either & bit)
        return "left out or its own, not told which";
    if (r.left_out & bit)
        return "left out";
    if (!(r.own & bit))
        return "the image's page as it is";
    if (r.Bytes().empty())
        return "the whole page its own";
    std::string text = "its own bytes";
    for (const bbm::PageBytes& b : r.Bytes())
        text += strprintf(" %u-%u", b.first, b.last);
    return text;
}

} // namespace

void HookAgreement::ask(BadBlockMgr& scheme, nandjob::Job& job)
{
    // The bytes the mark is read from: the mark place, and the maker's spare byte 0.
    std::vector<bool> at_mark(shape_.page_bytes, false);
    at_mark[shape_.main_bytes] = true;
    const bbm::MarkPlace& place = scheme.m_mark_place;
    for (u32 i = shape_.main_bytes + place.spare_byte; i < shape_.main_bytes + place.spare_byte + place.bytes; ++i)
        if (i < shape_.page_bytes)
            at_mark[i] = true;
    std::optional<bool> own_mark_page; // OwnPageWithMarkByte's answer, asked once
    for (std::size_t s = 0; s < 4; ++s) {
        // The sockets still in use: a socket the job failed shows nothing of its pages.
        if (!job.spec().sockets[s].populated || !job.programmer().has_device(static_cast<int>(s)) ||
            job.programmer().host().socket_state(static_cast<int>(s)) != SKT_STATE_ACTIVE)
            continue;
        for (const auto& [row, bytes] : job.programmer().nand(static_cast<int>(s)).programmed())
            if (scheme.m_mark_place.OnPage(row % shape_.pages) && !erased(bytes.data(), bytes.size()))
                ask_page(scheme, s, row / shape_.pages, row % shape_.pages, bytes, at_mark, own_mark_page);
    }
}

std::optional<std::pair<u32, u32>> HookAgreement::image_page_of(u32 block, u32 page, const std::vector<u8>& bytes) const
{
    if (is_image_page(image_, shape_, bytes))
        return std::make_pair(load_be32(bytes.data()), load_be32(bytes.data() + 4));
    // An image of its own form may name no page in its header: the image page at the same page
    // of a block near this one (a layout moves an image block by the bad blocks before it)
    // whose main area it holds.
    const std::size_t blocks = image_.size() / shape_.block_bytes();
    if (erased(bytes.data(), shape_.main_bytes))
        return std::nullopt;
    const auto main_of = [&](u32 b) {
        const std::size_t at = (std::size_t{b} * shape_.pages + page) * shape_.page_bytes;
        return std::equal(bytes.begin(), bytes.begin() + shape_.main_bytes,
                          image_.begin() + static_cast<std::ptrdiff_t>(at));
    };
    for (u32 d = 0; d <= kNearBlocks; ++d)
        for (const u32 b : {block - d, block + d})
            if (b < blocks && main_of(b)) // block - d below 0 wraps past every block
                return std::make_pair(b, page);
    return std::nullopt;
}

void HookAgreement::ask_page(BadBlockMgr& scheme, std::size_t s, u32 block, u32 page, const std::vector<u8>& bytes,
                             const std::vector<bool>& at_mark, std::optional<bool>& own_mark_page)
{
    const u32 main = shape_.main_bytes;
    const u32 row = block * shape_.pages + page;
    if (bytes.size() != shape_.page_bytes || laid_as_image(image_, shape_, row, bytes))
        return;
    // The image page whose main area the page carries, where it carries one.
    const std::optional<std::pair<u32, u32>> carried = image_page_of(block, page, bytes);
    const std::size_t at =
        carried ? (std::size_t{carried->first} * shape_.pages + carried->second) * shape_.page_bytes : 0;
    if (carried && std::equal(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(at)))
        return; // the image's page, where the layout moved it
    const auto seen = [&](const char* kind, std::string what) {
        seen_.push_back(Seen{s, block, kind, strprintf("block %u page %u: ", block, page) + what});
    };
    try {
        bool shows = false;
        for (std::size_t i = main; i < bytes.size(); ++i)
            shows = shows || (at_mark[i] && bytes[i] != 0xFF);
        if (shows) {
            bbm::DeviceFields fields(bytes, at_mark);
            std::vector<std::vector<u8>> laid;
            scheme.LayOwnPages(block, page, static_cast<u32>(s), fields, laid);
            const bool equal = !fields.Refused() && std::find(laid.begin(), laid.end(), bytes) != laid.end();
            if (!equal)
                seen(kHookNotLaid, strprintf("%s; %zu page%s laid%s", header_text(bytes.data()).c_str(), laid.size(),
                                             laid.size() == 1 ? "" : "s",
                                             fields.Refused() ? ", refused for a field at the mark" : ""));
        }
        if (!carried) {
            // A byte at the mark place that the image holds there, at the page's own row, is the
            // image's, which the check of the image's marks reads.
            const u32 k = main + scheme.m_mark_place.spare_byte;
            const std::size_t own_row = std::size_t{row} * shape_.page_bytes;
            const bool from_image =
                k < bytes.size() && own_row + k < image_.size() && image_[own_row + k] == bytes[k];
            if (scheme.m_mark_place.Carries(bytes, main) && !from_image) {
                if (!own_mark_page) {
                    u32 named_block = 0, named_page = 0;
                    own_mark_page = scheme.OwnPageWithMarkByte(named_block, named_page);
                }
                if (!*own_mark_page)
                    seen(kHookNoMarkPage,
                         strprintf("0x%02X at spare byte %u", bytes[k], scheme.m_mark_place.spare_byte));
            }
            return;
        }
        // An image page as the scheme codes it: its main area the image's, spare bytes its own.
        const auto [b, p] = *carried;
        std::vector<u32> differ;
        for (u32 i = main; i < shape_.page_bytes; ++i)
            if (bytes[i] != image_[at + i])
                differ.push_back(i);
        const bbm::PageReplacement r = scheme.ImagePageReplacement(b, p);
        const u8 bit = static_cast<u8>(1u << s);
        const auto covered = [&r](u32 i) {
            return r.Bytes().empty() || std::any_of(r.Bytes().begin(), r.Bytes().end(),
                                                    [i](const bbm::PageBytes& k) { return k.first <= i && i <= k.last; });
        };
        const bool named = (r.either & bit) || ((r.own & bit) && std::all_of(differ.begin(), differ.end(), covered));
        if (!named)
            seen(kHookUnnamedBytes,
                 strprintf("image block %u page %u with spare bytes %s its own; the answer: %s", b, p,
                           spare_text(differ, main).c_str(), replacement_text(r, s).c_str()));
        const bbm::MarkPlace& place = scheme.m_mark_place;
        for (u32 k = place.spare_byte; k < place.spare_byte + place.bytes && main + k < shape_.page_bytes; ++k) {
            const u8 own = bytes[main + k];
            u64 offset = 0;
            if (own == image_[at + main + k] || !scheme.ImageSpareByte(b, p, k, offset))
                continue;
            // An answer about another page: the block is a logical block the layout moves.
            if (offset / shape_.page_bytes != at / shape_.page_bytes)
                continue;
            const u8 named_byte = offset < image_.size() ? image_[offset] : u8{0xFF};
            if (named_byte != own)
                seen(kHookImageSpareByte, strprintf("image block %u page %u: spare byte %u holds 0x%02X, the image's "
                                                    "0x%02X",
                                                    b, p, k, own, named_byte));
        }
    } catch (const std::exception& e) {
        seen("the scheme's answers about its pages end in an error", e.what());
    }
}

std::set<std::size_t> HookAgreement::sockets_with(const char* kind, const Ran& ran) const
{
    std::set<std::size_t> sockets;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!ran.sockets[s].populated || ran.out.sockets[s].result != Result::Passed)
            continue;
        const std::set<u32> bad = bad_in(ran, s);
        for (const Seen& seen : seen_)
            if (seen.socket == s && seen.kind == kind && !bad.count(seen.block))
                sockets.insert(s);
    }
    return sockets;
}

std::vector<Breach> HookAgreement::breaches(const Ran& ran) const
{
    std::map<const char*, std::vector<std::string>> by_kind;
    std::map<const char*, std::size_t> socket_of;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!ran.sockets[s].populated || ran.out.sockets[s].result != Result::Passed)
            continue;
        const std::set<u32> bad = bad_in(ran, s);
        for (const Seen& seen : seen_) {
            if (seen.socket != s || bad.count(seen.block))
                continue;
            // One socket tells a kind.
            if (socket_of.try_emplace(seen.kind, s).first->second == s)
                by_kind[seen.kind].push_back(seen.what);
        }
    }
    std::vector<Breach> out;
    for (const auto& [kind, whats] : by_kind) {
        std::string what = socket_text(socket_of.at(kind)) + ": ";
        for (std::size_t i = 0; i < whats.size() && i < 3; ++i)
            what += (i ? "; " : "") + whats[i];
        if (whats.size() > 3)
            what += strprintf("; and %zu more pages", whats.size() - 3);
        out.push_back(Breach{11, kind, what, ""});
    }
    return out;
}

} // namespace catalogue
