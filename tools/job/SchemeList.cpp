/*
 * Walks the registry's query functions and turns each one that answers into a listing entry, then
 * formats the entries as aligned text. The device's shape is worked out once and handed to every
 * scheme's check.
 */
#include "tools/job/SchemeList.h"

#include <algorithm>
#include <cstdint>

#include "bbm/BBSchemeRegistry.h"
#include "platform/strfmt.h"

namespace nandjob {

bbm::DeviceShape device_shape(const DeviceDefinition& device)
{
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    params.dev_blocks = device.alg->blocks;
    params.pages_per_blk = device.alg->pages;
    params.blk_bad_max = device.alg->max_bad_blocks;
    params.page_size = device.alg->main_size;
    params.spare_words = device.alg->spare_size;
    params.dev_width_bits = device.parms->data_width;
    return bbm::ShapeOf(params);
}

std::vector<SchemeListing> scheme_listing(const DeviceDefinition& device)
{
    const bbm::DeviceShape shape = device_shape(device);
    std::vector<SchemeListing> listing;
    for (const BadBlockMgr::QueryFunc query : BadBlockMgr::BBSchemeEntries()) {
        void* id = nullptr;
        const char* name = nullptr;
        // The null test must come first, since the entry is then called. An entry that gives no id
        // or no name is left out of the listing.
        if (!query || !query(BadBlockMgr::BB_SUPPORT_QUERY_UNIQUE_ID, &id) || !BadBlockMgr::BBSchemeGetName(query, &name))
            continue;
        SchemeListing entry;
        // The query hands the number back in the pointer itself, so it is converted and not
        // dereferenced.
        entry.id = static_cast<u32>(reinterpret_cast<std::uintptr_t>(id));
        entry.name = name;
        // A scheme without a check keeps an empty fit, which the text shows as running on this
        // device.
        if (const bbm::DeviceCheck check = bbm::SchemeDeviceCheck(query))
            entry.fit = check(shape);
        listing.push_back(std::move(entry));
    }
    return listing;
}

std::string scheme_list_text(const std::vector<SchemeListing>& listing)
{
    // The longest name is needed before the first line is written, so that the last column lines
    // up.
    std::size_t width = 0;
    for (const SchemeListing& entry : listing)
        width = std::max(width, entry.name.size());
    std::string text;
    for (const SchemeListing& entry : listing) {
        text += strprintf("%3u  %-*s  ", static_cast<unsigned>(entry.id), static_cast<int>(width), entry.name.c_str());
        if (!entry.fit)
            text += "runs on this device";
        else
            text += std::string("needs ") + (entry.fit->needs ? entry.fit->needs : "another device");
        text += "\n";
    }
    return text;
}

} // namespace nandjob
