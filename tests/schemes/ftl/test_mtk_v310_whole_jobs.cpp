// Scheme 232 through the job runner on four simulated devices of the build's geometry, with
// an IM file built here: every page of every device against a model worked out from the
// file's layout; then a second job on the same devices, which recognises them as programmed.
#include <gtest/gtest.h>

#include "schemes/ftl/mtk_job.h"
#include "schemes/ftl/mtk_v310_image.h"
#include "schemes/ftl/mtk_v310_model.h"

using namespace mtkjob;
using namespace v310test;

namespace {

Geo JobGeo()
{
    Geo g;
    g.blocks = 24;
    g.pages = kPages;
    return g;
}

ImSpec JobSpec()
{
    ImSpec s = StandardSpec();
    s.regions[0].second.data_bytes = kMain * kPages + 100; // 2 data blocks, 65 data pages
    return s;
}

// Without bad blocks every socket holds the same: the maps and page values of the layout.
JobModel Model(const std::vector<u8>& image)
{
    JobModel m;
    const Places places = {{0, kBlocks - 1}, {1, 0},   {2, 1},   {3, 2},   {5, 4},   {6, 5},   {9, 8},
                           {10, 9},          {11, 10}, {13, 55}, {14, 54}, {15, 50}, {16, 51}};
    m.places.fill(places);
    m.page = [&image](int, u32 block, u32 page) {
        Page p = image_page(image, block, page);
        if (block == 0) {
            Page remark(kPageBytes, 0xFF);
            if (page == 0) {
                const std::string text = "REMARKED BLOCK";
                std::copy(text.begin(), text.end(), remark.begin());
                remark[512] = 0x34;
                remark[513] = 0x12;
            }
            return remark;
        }
        bool built = true;
        if (block == 1 && page == 1) { // boot regions: [64, 128) and [128, 256)
            store_le32(&p[0x0C], 128);
            store_le32(&p[0x10], 256);
            store_le32(&p[0x1C], 128);
            store_le32(&p[0x20], 256);
        } else if (block == 5 && page == 0) {
            store_le32(&p[0x40], 4);
        } else if (block == 5 && page == 2) {
            store_le32(&p[0x14], 3);
            store_le32(&p[0x18], 4);
            store_le32(&p[0x1C], 7);
            store_le32(&p[0x34], 512);
            store_le32(&p[0x38], 703);
        } else if (block == 5 && page == 3) {
            store_le32(&p[0x08], 8);
            store_le32(&p[0x0C], 10);
            store_le32(&p[0x10], 10);
            for (u32 o = 0x80; o <= 0x8C; o += 4)
                store_le32(&p[o], 0xFFFFFFFF);
            u32 sum = 0;
            for (u32 w = 0; w < 67; ++w)
                sum += load_le32(&p[4 * w]);
            store_le32(&p[0x10C], sum);
        } else if (block == 9 && page == 0) {
            store_le32(&p[0], 9);
            store_le32(&p[4], 10);
            store_le32(&p[8], 0xFFFFFFFF);
        } else {
            built = false;
        }
        return v310model::Sectored(p.data(), built);
    };
    return m;
}

} // namespace

TEST(MtkV310WholeJob, ProgramThenRecogniseTheDevices)
{
    const std::vector<u8> image = BuildIm(JobGeo(), JobSpec());
    nandjob::JobInput spec;
    spec.settings.set_number("Bad block handling type", 232);
    spec.image = image;
    const JobModel model = Model(image);
    run_and_compare(spec, {}, model);
}
