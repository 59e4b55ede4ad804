// A page read from a device as a scheme may read it while it lays its own page there for the
// mark judge (BadBlockMgr::LayOwnPages). The scheme lays the page whole from its own state; the
// fields its format changes from job to job (a version or sequence number, a table's entries,
// the main area of an image page it codes) it takes from the device page, each named by offset,
// and nothing else. The judge then compares every byte of the page laid with the device's, so a
// field is the only place where the device's bytes agree with the laid page by construction.
// A mark is made as 0x00: a field that covers a byte the mark is read from is taken where the
// device's byte there reads otherwise, and refused where it reads 0x00, since a mark made there
// would read as the field: a page laid from it proves nothing, and the judge drops every page
// laid.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/types.h"

namespace bbm {

class DeviceFields {
public:
    // `page`: main then spare area, as the device holds it; `mark[i]`: the mark is read from
    // byte i (the settings' place, the maker's spare byte 0).
    DeviceFields(std::span<const u8> page, const std::vector<bool>& mark) : m_page(page), m_mark(mark) {}

    // Bytes [offset, offset + count) of the device page, named as a field. Bytes past the page
    // read as none (the span is cut there) and refuse the page, as does 0x00 at a byte the mark
    // is read from.
    std::span<const u8> Take(std::size_t offset, std::size_t count)
    {
        if (offset > m_page.size() || count > m_page.size() - offset) {
            m_refused = true;
            return m_page.subspan(std::min(offset, m_page.size()), 0);
        }
        for (std::size_t i = offset; i < offset + count; ++i)
            if (i < m_mark.size() && m_mark[i] && m_page[i] == 0x00)
                m_refused = true;
        m_taken.push_back({offset, count});
        return m_page.subspan(offset, count);
    }
    u8 Byte(std::size_t offset)
    {
        const std::span<const u8> b = Take(offset, 1);
        return b.empty() ? u8{0xFF} : b[0];
    }
    // The main area of `main_bytes` bytes as one field: the data an image page carries, which a
    // scheme codes into its spare area.
    std::span<const u8> Main(std::size_t main_bytes) { return Take(0, main_bytes); }

    std::size_t size() const { return m_page.size(); }
    // Whether the mark is read from byte `offset`: a scheme whose field would lie there may lay
    // the page for each value its format may hold there instead.
    bool AtMark(std::size_t offset) const { return offset < m_mark.size() && m_mark[offset]; }
    // Whether a field at byte `offset` would be refused: the mark is read from it and the device
    // holds 0x00 there. A scheme may lay its own value there instead (the image's byte it wrote),
    // so that the page laid is that page with a mark made over it where the two differ.
    bool ZeroAtMark(std::size_t offset) const { return AtMark(offset) && offset < m_page.size() && m_page[offset] == 0x00; }
    // Whether a field covered 0x00 at a byte the mark is read from, or lay past the page.
    bool Refused() const { return m_refused; }
    struct Field {
        std::size_t offset, count;
    };
    const std::vector<Field>& Taken() const { return m_taken; }

private:
    std::span<const u8> m_page;
    const std::vector<bool>& m_mark;
    std::vector<Field> m_taken;
    bool m_refused = false;
};

} // namespace bbm
