// The host's mass-storage image stream: the image address space read front to back, which the
// FPGA's Stratoflux engine loads into its page memory by itself. The host positions it (a seek)
// and is told where it stands (an update); the engine reads it.
//
// The contract of this simulation, where the host and the FPGA are not described:
//   - the stream holds the host's image, then blank bytes (0xFF) up to its length, which is the
//     image's size unless set otherwise (the job runner sets whole blocks, as its windows have);
//     it is ready while its length is above 0;
//   - a seek to an address within the stream positions it there and the engine pre-loads one fill
//     (FILL_BYTES: 16 units of 512 bytes) from that address into its page memory (see
//     SimStratoflux.h); a seek past the end is refused;
//   - the position is where the engine's loads stand: a seek sets it, every load advances it by
//     what it loaded, the pre-load does not. The engine thus always reads one fill ahead of it;
//   - an update only tells the host a position: it is recorded (`told`), not applied;
//   - a read (the engine's pre-load or load) that would pass the end of the stream reads nothing:
//     the engine raises its error flag.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/types.h"

namespace sim {

class ImageStream {
public:
    static constexpr u32 UNIT_BYTES = 512;
    static constexpr u32 FILL_BYTES = 16 * UNIT_BYTES;

    // `image` is the host's handle on its image: the stream reads whatever image it holds.
    explicit ImageStream(const std::shared_ptr<const std::vector<u8>>& image) : image_(image) {}
    ImageStream(const ImageStream&) = delete;
    ImageStream& operator=(const ImageStream&) = delete;

    void set_length(u64 bytes) { length_ = bytes; }
    u64 length() const { return length_.value_or(image_->size()); }
    bool ready() const { return length() > 0; }

    // --- the host's side ---
    // False, with nothing changed, when `address` lies past the end of the stream.
    bool seek(u64 address);
    void update(u64 address) { told_ = address; }
    // All ones until the first seek.
    u64 position() const { return positioned_ ? position_ : ~u64{0}; }
    std::optional<u64> told() const { return told_; }
    u32 seeks() const { return seeks_; }

    // --- the engine's side ---
    // Called at every seek, after the stream was positioned: the engine's pre-load.
    void on_seek(std::function<void()> preload) { preload_ = std::move(preload); }
    // The pre-load: `n` bytes from the position on, which leave the position where it is.
    bool read_ahead(u8* dst, u32 n);
    // A load: the `n` bytes that follow everything read since the seek; the position advances by n.
    bool load(u8* dst, u32 n);

private:
    bool read(u64 from, u8* dst, u32 n) const;

    const std::shared_ptr<const std::vector<u8>>& image_;
    std::optional<u64> length_;
    bool positioned_ = false;
    u64 position_ = 0;
    u64 ahead_ = 0; // bytes read beyond the position
    std::optional<u64> told_;
    u32 seeks_ = 0;
    std::function<void()> preload_;
};

} // namespace sim
