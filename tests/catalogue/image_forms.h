// Images of their own form for the catalogue's jobs: the sample image (each page's header and
// pattern as mkimage writes them) changed where a scheme's layout needs particular content.
#pragma once

#include <vector>

#include "platform/types.h"

namespace catalogue {

// Every page's first eight spare bytes blank: no mark byte where a scheme's own mark list
// looks for one.
void blank_spare_head(std::vector<u8>& image);

// Every page's first main byte blank (0xFF), where a scheme with main-area marks looks for its
// mark.
void blank_main_byte0(std::vector<u8>& image);

// Every page's spare area blank: an image that leaves the spare area to the scheme.
void blank_spare(std::vector<u8>& image);

// A UBI partition header in image block 0 (the rest of the block blank): two partitions of
// four image blocks each, logical blocks 1 to 4 on the eight device blocks from 4, and 5 to 8
// on the eight from 16, neither of them UBIFS.
void ubi_header(std::vector<u8>& image);

// The flash bad-block table's signature ("Bbt0", version 1) at the start of page 0 of the
// image's last block, where the scheme takes its table page from.
void table_signature_in_last_block(std::vector<u8>& image);

// Jorvane's image: the spare areas blank (its mark byte among them) and bytes 1024 to 1535 of
// page 63 of block 0, where the relocation table goes, blank.
void jorvane_image(std::vector<u8>& image);

// The MTK example's placement table at the start of page 0 of image block 34 (after the 12
// code blocks, the 20 file-system logical blocks and the 2 pattern blocks): logical blocks 0 to
// 9 at places 0 to 9 of the area, 10 to 19 at place 300; little-endian words.
void mtk_placement(std::vector<u8>& image);

// The MTK JNV map table at page 1 of image block 27 ("Map Table Offset" 3762304): its count, 10,
// then the values 0 to 9, little-endian words.
void jnv_map_table(std::vector<u8>& image);

// i.MX boot areas: the FCB page (tests/schemes/imx_boot/dbbt_model.h, its marker where the
// BCH-4 layout puts page byte 2048) in page 0 of each FCB copy block, the DBBT blocks blank but
// for the DBBT template the scheme builds its DBBT pages from, in page 0 of the first DBBT
// block; the firmware's blocks as the sample image has them.
//   imx_bch4: FCB copies in blocks 0 to 3, DBBT blocks 4 to 7, no template.
//   imx_j5: FCB copies in blocks 0 to 7, DBBT blocks 8 to 15, the template "DBBT" 00 00 00 01 at
//     bytes 16 to 23.
//   imx_v3, imx_v3_full: as imx_bch4, the template "DBBT" at bytes 14 to 17; imx_v3 with its
//     last chunk (bytes 1585 to 2135) erased.
//   imx_g6, imx_g6_full: the template in place of the FCB in page 0 of block 0, "DBBT" at bytes
//     14 to 17; imx_g6 with bytes 1585 to 2096 erased.
void imx_bch4(std::vector<u8>& image);
void imx_j5(std::vector<u8>& image);
void imx_v3(std::vector<u8>& image);
void imx_v3_full(std::vector<u8>& image);
void imx_g6(std::vector<u8>& image);
void imx_g6_full(std::vector<u8>& image);

// The MTK JNV V306 (FMD 5, format 1) image: the code block table at main-data offset 4096 of
// header block 0 (entry t: t for t < 4, else 40 + 2t; little-endian words behind its count word,
// the offsets counted over main areas only), and the file-system region's header in block 13:
// twelve words (1, 2, 16, 10, 0, 10, 0, 64, 0, 0, 0, 0), then sixteen entries (block << 8 |
// group) for data blocks 100 to 109 in groups 0, 1, 0, 1, ... and reserves 110 to 115 in groups
// 0, 1, 0, 1, 0, 0.
void jnv_v306_image(std::vector<u8>& image);

// The MTK JNV V310 scheme's IM file (tests/schemes/ftl/mtk_v310_image.h) as its whole-job test
// builds it over the image's blocks: two boot images, the control block region, a code image
// with its mapping table and one file-system image of one region with two data blocks.
void mtk_v310_im(std::vector<u8>& image);

// The Tolbrixan2 example's image: data in blocks 1, 5, 65, 66, 70, 78, 81 and 85 (of the
// first region, the groups and the fixed area), every other block blank, the address tables
// (blocks 79 and 80) without entries.
void tolbrixan_image(std::vector<u8>& image);

} // namespace catalogue
