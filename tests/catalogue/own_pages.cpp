// The catalogue's check that a scheme writes its own pages whatever the image's length.
#include <memory>
#include <string>

#include "catalogue/catalogue_job.h"
#include "core/DeviceDefinition.h"
#include "platform/strfmt.h"
#include "tools/job/Job.h"
#include "tools/job/JobInput.h"

namespace catalogue {
namespace {

// The device in socket index 0 after an erase and program, with the record's settings, of
// `image` as an image of `length` bytes (blank past `image`), on that one good device; `error`
// says why the job did not pass.
std::map<u32, std::vector<u8>> one_device_after(const Record& record, const std::vector<u8>& image, u64 length,
                                                std::string& error)
{
    nandjob::JobInput input = record_input(record);
    // Each of the four sockets is reset to its defaults, so nothing the record put there carries
    // over, and only index 0 is populated.
    for (std::size_t s = 0; s < 4; ++s) {
        input.sockets[s] = {};
        input.sockets[s].populated = s == 0;
    }
    // Taken after the loop, so that the setting agrees with the sockets as just filled.
    input.settings.set_number("sim.populated", nandjob::populated_mask(input.sockets));
    input.operations = {nandjob::Operation::Erase, nandjob::Operation::Program};
    input.image = image;
    input.image_length = length;
    nandjob::Job job(std::move(input));
    const nandjob::JobOutcome out = job.run();
    // `error` is written only on a failure, so the caller passes an empty string and reads empty
    // as passed; the pages are returned either way.
    if (out.error)
        error = out.error->what;
    else if (out.sockets[0].result != nandjob::SocketOutcome::Result::Passed)
        error = "the socket did not pass";
    return job.programmer().nand(0).programmed();
}

} // namespace

std::vector<Finding> own_pages_with_a_short_image(const Record& record)
{
    // Where the record says its own pages follow the image, a different length may rightly change
    // them, so there is nothing to compare.
    if (record.own_pages_follow_image)
        return {};
    const DeviceDefinition device = build_device();
    const sim::NandGeometry g = nandjob::device_geometry(device);
    // The first factor is widened so that the whole product is 64-bit: 8192 blocks of 128 pages of
    // 4320 bytes would be 4529848320, past 32 bits.
    const u64 device_image = u64{device.alg->image_blocks} * g.pages * g.page_bytes();
    const std::vector<u8> image = image_of(record, device);
    std::string long_error, short_error;
    const auto long_device = one_device_after(record, image, device_image, long_error);
    // Both jobs get the same bytes and differ only in the declared length, so a differing page
    // comes from the length.
    const auto short_device = one_device_after(record, image, image.size(), short_error);
    const std::string job = "one good device, the image short and to the device's end";
    // The long job is the reference and is judged first; the next message relies on it having
    // passed.
    if (!long_error.empty())
        return {{Property::OwnPageMissing, job,
                 "the job with the image to the device's end (blank past the record's image) does not pass: " +
                     long_error}};
    if (!short_error.empty())
        return {{Property::OwnPageMissing, job,
                 "the job with the image to the device's end passes, the short one not: " + short_error}};
    std::vector<std::string> missing;
    for (const auto& [row, bytes] : long_device) {
        const auto it = short_device.find(row);
        if (it != short_device.end() && it->second == bytes)
            continue;
        // Rows count pages through the device: with 64 pages a block, row 130 is block 2 page 2.
        missing.push_back(strprintf("block %u page %u %s", row / g.pages, row % g.pages,
                                    it == short_device.end() ? "not written" : "written otherwise"));
    }
    if (missing.empty())
        return {};
    // The count covers all differing pages, but at most the first four are named.
    std::string what = strprintf("%zu pages: ", missing.size());
    for (std::size_t i = 0; i < missing.size() && i < 4; ++i)
        what += (i ? ", " : "") + missing[i];
    return {{Property::OwnPageMissing, job, what}};
}

} // namespace catalogue
