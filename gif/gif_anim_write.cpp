// Animation writer (see gif_anim_write.h).
#include "gif/gif_anim_write.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gif/gif_blocks.h"
#include "gif/gif_write.h"
#include "gif/safe_file.h"

namespace {

constexpr int32_t kMaxSide = 65535;

void write_table(GifDesc** desc_ref, const uint8_t* rgb, int32_t colors, int32_t depth) {
    uint8_t table[3 * 256] = {};
    std::memcpy(table, rgb, static_cast<std::size_t>(3 * colors));
    gif_write(desc_ref, table, 3 * (1 << depth));
}

// The raster of npixels indices at depth, through the encoder: code size byte,
// sub-blocks, terminator. pixels must come from std::malloc: the descriptor holds
// it while the encoder runs and releases it on every path.
void write_raster(GifDesc** desc_ref, uint8_t* pixels, int32_t npixels, int32_t depth) {
    GifDesc* desc = *desc_ref;
    std::free(desc->pixels);
    desc->pixels = pixels;
    desc->npixels = npixels;
    desc->depth = depth;
    std::putc(depth <= 1 ? 2 : depth, desc->fp);
    LZWEncode(desc_ref);
    std::putc(0, (*desc_ref)->fp);
}

// Bytes of the encoded raster of pixels at depth (measured on a stream in memory).
std::size_t raster_bytes(const std::vector<uint8_t>& pixels, int32_t depth) {
    char* buffer = nullptr;
    std::size_t size = 0;
    GifDesc* desc = gif_newdesc(nullptr);
    if (desc == nullptr)
        gif_err(&desc, GIF_ERR_DATA, "nomemory", "gifwrite: not enough memory to optimize\n");
    desc->fp = open_memstream(&buffer, &size);
    desc->pixels = static_cast<uint8_t*>(std::malloc(pixels.size() + 1));
    if (desc->fp == nullptr || desc->pixels == nullptr) {
        gif_err(&desc, GIF_ERR_DATA, "nomemory", "gifwrite: not enough memory to optimize\n");
    }
    std::memcpy(desc->pixels, pixels.data(), pixels.size());
    desc->npixels = static_cast<int32_t>(pixels.size());
    desc->depth = depth;
    LZWEncode(&desc);
    std::fflush(desc->fp);
    const std::size_t n = size;
    fermgif(&desc);  // closes the memory stream
    std::free(buffer);
    return n;
}

}  // namespace

GifDesc* gif_anim_create(const char* name, const GifAnimScreen& screen) {
    if (screen.width < 1 || screen.width > kMaxSide || screen.height < 1 ||
        screen.height > kMaxSide) {
        GifDesc* none = nullptr;
        gif_err(&none, GIF_ERR_DATA, "size",
                "gifwrite: image size out of range (1 to 65535 pixels each way)\n");
    }
    GifDesc* desc = gif_newdesc(name);
    if (desc == nullptr)
        gif_err(&desc, GIF_ERR_DATA, "nomemory",
                "gifwrite: not enough memory for the descriptor\n");
    const bool to_stdout = name == nullptr || std::strcmp(name, ">") == 0;
    if (to_stdout) {
        std::clearerr(stdout);
        desc->fp = stdout;
    } else {
        desc->fp = safe_open(name, &desc->save);
    }
    if (desc->fp == nullptr) {
        const int err = errno;
        gif_err(&desc, GIF_ERR_OPEN, "create", "create err %d on %s\n", err, name);
    }
    desc->gif89 = 1;
    desc->width = screen.width;
    desc->height = screen.height;
    gif_write(&desc, "GIF89a", 6);

    const int32_t depth =
        screen.global_colors > 0 ? std::max(1, gif_table_depth(screen.global_colors)) : 8;
    desc->ncolors = screen.global_colors > 0 ? 1 << depth : 0;
    uint8_t head[7] = {0, 0, 0, 0, 0, 0, 0};
    gif_put_le16(head, screen.width);
    gif_put_le16(head + 2, screen.height);
    if (screen.global_colors > 0)
        head[4] = static_cast<uint8_t>(kGlobalTableFlag | kFullColorResolution | (depth - 1));
    gif_write(&desc, head, sizeof head);
    if (screen.global_colors > 0)
        write_table(&desc, screen.global_rgb, screen.global_colors, depth);
    // The raster depth of frames on the global table.
    desc->depth = depth;

    if (screen.loop_count >= 0) {
        uint8_t loop[19] = {kExtensionIntroducer,
                            kApplicationLabel,
                            11,
                            'N',
                            'E',
                            'T',
                            'S',
                            'C',
                            'A',
                            'P',
                            'E',
                            '2',
                            '.',
                            '0',
                            3,
                            1,
                            0,
                            0,
                            0};
        gif_put_le16(loop + 16, screen.loop_count);
        gif_write(&desc, loop, sizeof loop);
    }
    if (screen.comment != nullptr && screen.comment[0] != '\0') {
        gif_write_comment(&desc, screen.comment, std::strlen(screen.comment));
    }
    return desc;
}

void gif_anim_frame(GifDesc** desc_ref, const GifAnimFrame& f) {
    GifDesc* desc = *desc_ref;
    const int32_t screen_depth = desc->ncolors > 0 ? gif_table_depth(desc->ncolors) : 8;
    const bool local = f.local_rgb != nullptr && f.local_colors > 0;
    const int32_t depth = local ? std::max(1, gif_table_depth(f.local_colors)) : screen_depth;
    if (f.width < 1 || f.height < 1 || f.left < 0 || f.top < 0 || f.left + f.width > desc->width ||
        f.top + f.height > desc->height) {
        gif_err(desc_ref, GIF_ERR_DATA, "size", "gifwrite: a frame outside the screen\n");
    }
    const auto npixels = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
    uint8_t acc = 0;
    for (std::size_t k = 0; k < npixels; ++k) acc |= f.indices[k];
    if (depth < 8 && (acc >> depth) != 0)
        gif_err(desc_ref, GIF_ERR_DATA, "index", "gifwrite: pixel index beyond the colour table\n");

    const uint8_t packed =
        static_cast<uint8_t>(((f.disposal & 7) << 2) | (f.transparent >= 0 ? kTransparentFlag : 0));
    uint8_t control[8] = {kExtensionIntroducer,
                          kGraphicControlLabel,
                          kGraphicControlSize,
                          packed,
                          0,
                          0,
                          static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0),
                          0};
    gif_put_le16(control + 4, f.delay);
    gif_write(desc_ref, control, sizeof control);

    uint8_t image[10] = {kImageSeparator, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    gif_put_le16(image + 1, f.left);
    gif_put_le16(image + 3, f.top);
    gif_put_le16(image + 5, f.width);
    gif_put_le16(image + 7, f.height);
    if (local) image[9] = static_cast<uint8_t>(kLocalTableFlag | (depth - 1));
    gif_write(desc_ref, image, sizeof image);
    if (local) write_table(desc_ref, f.local_rgb, f.local_colors, depth);

    auto* pixels = static_cast<uint8_t*>(std::malloc(npixels));
    if (pixels == nullptr)
        gif_err(desc_ref, GIF_ERR_DATA, "nomemory", "gifwrite: not enough memory for a frame\n");
    std::memcpy(pixels, f.indices, npixels);
    write_raster(desc_ref, pixels, static_cast<int32_t>(npixels), depth);
}

void gif_anim_finish(GifDesc** desc_ref) {
    GifDesc* desc = *desc_ref;
    std::putc(kTrailer, desc->fp);
    if (std::fflush(desc->fp) != 0 || std::ferror(desc->fp) != 0) {
        const int err = errno;
        gif_err(desc_ref, GIF_ERR_SYSTEM, "write", "GIF write err %d\n", err);
    }
    if (desc->save != nullptr) {
        const int err = safe_commit(desc->fp, desc->save);
        if (err != 0) gif_err(desc_ref, GIF_ERR_SYSTEM, "write", "GIF write err %d\n", err);
    }
}

GifDelta gif_anim_delta(std::span<const uint8_t> shown, std::span<const uint8_t> next,
                        int32_t width, int32_t height, int32_t depth) {
    GifDelta d;
    int32_t x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            if (shown[row + static_cast<std::size_t>(x)] !=
                next[row + static_cast<std::size_t>(x)]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {  // nothing changed: one pixel, as it is
        d.pixels.assign(1, next[0]);
        return d;
    }
    d.left = x0;
    d.top = y0;
    d.width = x1 - x0 + 1;
    d.height = y1 - y0 + 1;
    d.pixels.resize(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height));
    std::bitset<256> used;
    std::vector<uint8_t> masked(d.pixels.size());
    bool any_unchanged = false;
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y + y0) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x + x0);
            const std::size_t to = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) +
                                   static_cast<std::size_t>(x);
            d.pixels[to] = next[at];
            if (shown[at] != next[at]) {
                used.set(next[at]);
            } else {
                any_unchanged = true;
            }
        }
    }
    int32_t spare = -1;
    for (int32_t k = 0; k < (1 << depth) && spare < 0; ++k) {
        if (!used.test(static_cast<std::size_t>(k))) spare = k;
    }
    if (!any_unchanged || spare < 0) return d;
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y + y0) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x + x0);
            const std::size_t to = static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) +
                                   static_cast<std::size_t>(x);
            masked[to] = shown[at] == next[at] ? static_cast<uint8_t>(spare) : next[at];
        }
    }
    if (raster_bytes(masked, depth) < raster_bytes(d.pixels, depth)) {
        d.pixels = std::move(masked);
        d.transparent = spare;
    }
    return d;
}
