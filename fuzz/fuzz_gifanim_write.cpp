// The animation writer on arbitrary frames: each input is a small animation
// (screen size, colour count, frames of indices, per-frame disposal, delay and
// transparency), written whole and written optimized, then walked and composed
// as gifread does.
//
// Checks: the walk finds every frame with its delay, disposal and transparent
// index and the loop count; every frame without a transparent index (each covers
// the screen) shows the frame written, and every frame of the optimized file
// does; the optimized file's frames lie on the screen;
// nothing is left open or allocated.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "gif/gif_anim_write.h"
#include "gif/gif_compose.h"
#include "gif/gif_stream.h"
#include "host/host.h"

namespace {

struct Plan {
    int32_t width = 1, height = 1, colors = 2, depth = 1, loop = -1;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int32_t> disposal, transparent, delay;
};

Plan plan_of(fuzz::Reader& in) {
    Plan s;
    s.width = 1 + in.byte() % 40;
    s.height = 1 + in.byte() % 30;
    s.depth = 1 + in.byte() % 8;
    s.colors = 2 + in.byte() % ((1 << s.depth) - 1);
    const uint8_t loop = in.byte();
    s.loop = loop < 64 ? -1 : loop;
    const int n = 1 + in.byte() % 6;
    const auto npixels = static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height);
    for (int f = 0; f < n; ++f) {
        const uint8_t control = in.byte();
        s.disposal.push_back(control & 3);
        s.transparent.push_back((control & 4) != 0 ? in.byte() % s.colors : -1);
        s.delay.push_back(in.u16());
        std::vector<uint8_t> px(npixels);
        // Runs of one index, so that optimized frames change in parts.
        for (std::size_t k = 0; k < npixels;) {
            const uint8_t v = static_cast<uint8_t>(in.byte() % s.colors);
            const std::size_t run = 1 + in.byte() % 64;
            for (std::size_t r = 0; r < run && k < npixels; ++r, ++k) {
                px[k] = f > 0 && (in.left() == 0) ? s.frames.back()[k] : v;
            }
        }
        s.frames.push_back(std::move(px));
    }
    return s;
}

void write_file(const char* path, const Plan& s, bool optimize) {
    std::vector<uint8_t> map(3 * static_cast<std::size_t>(s.colors));
    for (std::size_t k = 0; k < map.size(); ++k) map[k] = static_cast<uint8_t>(k * 37);
    GifAnimScreen screen;
    screen.width = s.width;
    screen.height = s.height;
    screen.global_rgb = map.data();
    screen.global_colors = s.colors;
    screen.loop_count = s.loop;
    GifDesc* desc = gif_anim_create(path, screen);
    for (std::size_t f = 0; f < s.frames.size(); ++f) {
        GifAnimFrame frame;
        frame.delay = s.delay[f];
        frame.indices = s.frames[f].data();
        frame.width = s.width;
        frame.height = s.height;
        frame.disposal = optimize ? 1 : s.disposal[f];
        frame.transparent = optimize ? -1 : s.transparent[f];
        if (optimize && f > 0) {
            gif_anim_frame_over(&desc, frame, s.frames[f - 1]);
        } else {
            gif_anim_frame(&desc, frame);
        }
    }
    gif_anim_finish(&desc);
    fermgif(&desc);
}

// The frames as shown, index by index.
std::vector<std::vector<uint8_t>> shown_frames(const char* path, GifStream& stream) {
    GifDesc* desc = gif_walk(path, stream);
    GifCanvas canvas(stream, 1);
    std::vector<std::vector<uint8_t>> out;
    for (std::size_t f = 0; f < stream.frames.size(); ++f) {
        const bool decoded = gif_decode_frame(&desc, stream.frames[f], f + 1) == GifDecoded::Done;
        FUZZ_CHECK(decoded);
        canvas.draw(stream.frames[f], desc->pixels);
        out.emplace_back(canvas.pixels().begin(), canvas.pixels().end());
        canvas.dispose(stream.frames[f]);
    }
    fermgif(&desc);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static fuzz::MemFile file;
    const std::size_t arrays = host::live_arrays();
    const std::size_t blocks = host::live_blocks();
    fuzz::Reader in(data, size);
    const Plan s = plan_of(in);

    for (const bool optimize : {false, true}) {
        file.assign(nullptr, 0);
        write_file(file.path(), s, optimize);
        GifStream stream;
        const auto frames = shown_frames(file.path(), stream);
        FUZZ_CHECK(stream.frames.size() == s.frames.size());
        FUZZ_CHECK(stream.loop_count == s.loop);
        FUZZ_CHECK(stream.global_colors >= s.colors);
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const GifFrame& g = stream.frames[f];
            FUZZ_CHECK(g.delay == s.delay[f]);
            FUZZ_CHECK(g.left + g.width <= s.width && g.top + g.height <= s.height);
            if (!optimize) {
                FUZZ_CHECK(g.disposal == s.disposal[f] && g.transparent == s.transparent[f]);
            }
            if (optimize || s.transparent[f] < 0) FUZZ_CHECK(frames[f] == s.frames[f]);
        }
    }
    FUZZ_CHECK(fuzz::descriptors_on(file) == 1);
    FUZZ_CHECK(host::live_arrays() == arrays && host::live_blocks() == blocks);
    return 0;
}
