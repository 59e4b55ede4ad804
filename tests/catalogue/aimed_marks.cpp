#include "catalogue/aimed_marks.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "platform/strfmt.h"

namespace catalogue {
namespace {

using Result = nandjob::SocketOutcome::Result;

// A spare byte aimed at, and the first own page that holds it as other than 0xFF.
struct Aim {
    u32 byte;
    std::size_t socket;
    u32 block, page;
    u8 value;
};

// The spare bytes the own pages hold as other than 0xFF, ascending, each with its first page.
std::vector<Aim> aims_of(const Ran& first, const std::array<OwnPages, 4>& own, const Shape& shape)
{
    std::map<u32, Aim> aims;
    for (std::size_t s = 0; s < 4; ++s)
        for (const auto& [block, pages] : own[s])
            for (u32 p : pages) {
                const std::vector<u8>& bytes = first.dumps[s]->at(block * shape.pages + p);
                for (u32 k = shape.main_bytes; k < shape.page_bytes; ++k)
                    if (bytes[k] != 0xFF)
                        aims.try_emplace(k - shape.main_bytes, Aim{k - shape.main_bytes, s, block, p, bytes[k]});
            }
    std::vector<Aim> out;
    for (const auto& [byte, aim] : aims)
        out.push_back(aim);
    return out;
}

} // namespace

void AimedMarks::breach(int property, std::string kind, std::string what, const std::string& repro)
{
    breaches_.push_back(Breach{property, std::move(kind), std::move(what), repro});
}

std::optional<u32> AimedMarks::value_for(const nandjob::JobInput& base, const std::string& key, u32 byte)
{
    const std::optional<u32> own = base.settings.number(key);
    // "BB: mark position" counts spare bytes; the offsets count bytes, words, or choose a place
    // from a few: the values near the byte, then the small ones.
    std::vector<u32> values = {byte};
    if (key != "BB: mark position") {
        if (byte % 2 == 0)
            values.push_back(byte / 2);
        values.insert(values.end(), {1, 2, 3});
    }
    for (u32 v : values) {
        if (v == own.value_or(0))
            continue;
        nandjob::JobInput input = base;
        input.settings.set_number(key, v);
        const std::vector<u32>& marks = hooks_.marks(input);
        if (std::find(marks.begin(), marks.end(), byte) != marks.end())
            return v;
    }
    return std::nullopt;
}

u32 AimedMarks::run(const Ran& first, const nandjob::JobInput& base, const std::vector<u8>& image, u64 length,
                    const std::vector<std::string>& asked,
                    const std::function<bool(std::size_t, std::size_t)>& select, const JobText& text)
{
    const std::vector<Aim> aims = aims_of(first, own_pages_at_marks(first, image, shape_), shape_);
    const sim::Settings own_settings = settings_of(record_);
    std::vector<std::pair<const char*, const Aim*>> draws;
    for (const char* key : kAimedKeys)
        if (own_settings.find(key) || std::find(asked.begin(), asked.end(), key) != asked.end())
            for (const Aim& a : aims)
                draws.emplace_back(key, &a);
    u32 jobs = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (!select(i, draws.size()))
            continue;
        const auto& [key, aim] = draws[i];
        const std::optional<u32> value = value_for(base, key, aim->byte);
        if (trace_)
            std::printf("id %u: aimed draw %zu of %zu: spare byte %u (0x%02X on socket %zu block %u page %u): %s %s\n",
                        record_.id, i + 1, draws.size(), aim->byte, aim->value, 4 - aim->socket, aim->block, aim->page,
                        key, value ? strprintf("= %u", *value).c_str() : "puts no mark there");
        if (!value)
            continue;
        SettingsDraw settings;
        settings.set(key, *value,
                     strprintf("the mark at spare byte %u, which the scheme's own page block %u page %u holds as "
                               "0x%02X in socket %zu",
                               aim->byte, aim->block, aim->page, aim->value, 4 - aim->socket));
        settings.set("Check BB Marker In DataFile", 0, "a byte at the mark may be the scheme's");
        nandjob::JobInput input = base;
        settings.apply(input.settings);
        JobText aimed = text;
        aimed.settings = settings.text;
        aimed.image += strprintf("; aimed draw %zu of %zu (CATALOGUE_AIMED=all)", i + 1, draws.size());
        const SocketLayout good_sockets{};
        const std::string repro = aimed.with(good_sockets, false, "");
        const Ran good = hooks_.run(JobRun{input, image, length, good_sockets}, repro);
        ++jobs;
        if (refused_at_initialize(good) || !hooks_.good(good, image))
            continue;
        JobRun same{input, image, length, good_sockets};
        same.devices = &good;
        const std::string again_repro = repro + "  then the same job again on the devices it left (\"socket N "
                                                "content\" their dumps)\n";
        const Ran second = hooks_.run(same, again_repro);
        ++jobs;
        again(good, second, again_repro);
        jobs += own_.run(good, input, image, length, hooks_.marks(input), repro,
                         OwnPageRun{.whole_jobs = true, .three_bytes = true, .changed_image = true});
    }
    return jobs;
}

void AimedMarks::again(const Ran& first, const Ran& second, const std::string& repro)
{
    for (std::size_t s = 0; s < 4; ++s) {
        if (!first.sockets[s].populated || first.out.sockets[s].result != Result::Passed)
            continue;
        if (second.out.sockets[s].result != Result::Passed) {
            breach(7, kAimedFails, socket_text(s) + " " + socket_end(second, s), repro);
            continue;
        }
        const std::set<u32> before = bad_in(first, s);
        std::vector<u32> added;
        for (u32 b : bad_in(second, s))
            if (!before.count(b))
                added.push_back(b);
        if (!added.empty()) {
            breach(7, kAimedNewBlock, socket_text(s) + ": blocks " + list_text(added), repro);
            continue;
        }
        if (const auto at = first_difference(*first.dumps[s], *second.dumps[s], shape_.pages)) {
            const std::optional<std::size_t> only = only_differing_byte(*first.dumps[s], *second.dumps[s]);
            breach(9, kAimedOtherBytes,
                   socket_text(s) + ": first at " + *at +
                       (only ? strprintf("; every page that differs differs in byte %zu alone", *only) : ""),
                   repro);
        }
    }
}

} // namespace catalogue
