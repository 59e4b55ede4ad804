/*
 * Serves image bytes at position_ plus ahead_: the pre-load moves only ahead_, a load only
 * position_.
 */
#include "sim/ImageStream.h"

#include <algorithm>
#include <cstring>

namespace sim {

bool ImageStream::seek(u64 address)
{
    if (!ready() || address > length())
        return false;
    positioned_ = true;
    position_ = address;
    ahead_ = 0;
    ++seeks_;
    if (preload_)
        preload_();
    return true;
}

bool ImageStream::read(u64 from, u8* dst, u32 n) const
{
    if (!positioned_ || from > length() || n > length() - from)
        return false;
    // The image's bytes, then blank ones up to the length.
    const u64 image_bytes = image_->size();
    // With a 1000-byte image and length 1024, reading 512 bytes from 512 copies 488 and fills 24
    // with 0xFF.
    const u64 copied = from < image_bytes ? std::min<u64>(n, image_bytes - from) : 0;
    if (copied)
        std::memcpy(dst, image_->data() + from, static_cast<std::size_t>(copied));
    std::memset(dst + copied, 0xFF, static_cast<std::size_t>(n - copied));
    return true;
}

bool ImageStream::read_ahead(u8* dst, u32 n)
{
    if (!read(position_ + ahead_, dst, n))
        return false;
    ahead_ += n;
    return true;
}

bool ImageStream::load(u8* dst, u32 n)
{
    if (!read(position_ + ahead_, dst, n))
        return false;
    // ahead_ stays: after a seek to 0 and an 8192-byte pre-load, the first load reads from 8192.
    position_ += n;
    return true;
}

} // namespace sim
