// The walk over a GIF file's blocks (see gif_stream.h).
#include "gif/gif_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "gif/gif_read.h"

namespace {

constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kExtensionIntroducer = 0x21;
constexpr int kGraphicControl = 0xF9;
constexpr int kComment = 0xFE;
constexpr int kApplication = 0xFF;
constexpr int kPlainText = 0x01;

// How a walk step ended.
enum class Read { Ok, End };

// Reads one sub-block into block (GIF_BLOCK_MAX bytes); n is its count, 0 for the
// terminator. End at end of file.
Read sub_block(std::FILE* fp, uint8_t* block, int& n) {
    const int count = std::getc(fp);
    if (count == EOF) return Read::End;
    n = count;
    if (count > 0 && std::fread(block, 1, static_cast<std::size_t>(count), fp) !=
                         static_cast<std::size_t>(count)) {
        return Read::End;
    }
    return Read::Ok;
}

// Skips sub-blocks up to their terminator without reading them.
Read skip_sub_blocks(std::FILE* fp) {
    for (;;) {
        const int count = std::getc(fp);
        if (count == EOF) return Read::End;
        if (count == 0) return Read::Ok;
        if (std::fseek(fp, count, SEEK_CUR) != 0) return Read::End;
    }
}

// Standard input read through a pipe cannot seek: its sub-blocks are read.
Read skip_sub_blocks_reading(std::FILE* fp) {
    uint8_t block[GIF_BLOCK_MAX];
    int n = 0;
    do {
        if (sub_block(fp, block, n) == Read::End) return Read::End;
    } while (n != 0);
    return Read::Ok;
}

struct Pending {
    bool control = false;  // a graphic control extension waits for its image
    int32_t delay = 0;
    int32_t disposal = 0;
    int32_t transparent = -1;
    bool user_input = false;
    std::vector<std::string> comments;
};

int32_t ule16(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

GifDesc* gif_walk(const char* name, GifStream& stream) {
    const char* shown = name != nullptr ? name : "<";
    uint8_t screen[GIF_SCREEN_BYTES];
    GifDesc* desc = gif_openscreen(name, screen);
    std::FILE* const fp = desc->fp;

    stream = GifStream{};
    stream.gif89 = desc->gif89 != 0;
    stream.screen_width = ule16(screen);
    stream.screen_height = ule16(screen + 2);
    stream.background = screen[5];
    stream.aspect = screen[6];
    stream.depth = ((screen[4] >> 4) & 7) + 1;
    stream.global_colors = desc->ncolors;
    for (int32_t k = 0; k < desc->ncolors; ++k) {
        const auto at = 3 * static_cast<std::size_t>(k);
        stream.global_map[at] = desc->red[k];
        stream.global_map[at + 1] = desc->green[k];
        stream.global_map[at + 2] = desc->blue[k];
    }
    const bool seekable = std::ftell(fp) >= 0;
    auto skip = [fp, seekable]() {
        return seekable ? skip_sub_blocks(fp) : skip_sub_blocks_reading(fp);
    };

    Pending pending;
    uint8_t block[GIF_BLOCK_MAX];
    const char* stopped = nullptr;  // why the walk ended before a trailer, if it did
    bool ended_early = false;       // end of file where a block should start
    bool bad_block = false;         // a byte that starts no block
    try {
        for (;;) {
            const int introducer = std::getc(fp);
            if (introducer == EOF) {
                // Many files end without a trailer after their last raster: only an
                // end inside a block is worth a warning.
                ended_early = true;
                break;
            }
            if (introducer == kTrailer) {
                stream.trailer_offset = seekable ? std::ftell(fp) - 1 : -1;
                break;
            }
            if (introducer == kImageSeparator) {
                uint8_t image[9];
                if (std::fread(image, 1, sizeof image, fp) != sizeof image) {
                    stopped = "the file ends inside an image descriptor";
                    break;
                }
                GifFrame frame;
                frame.left = ule16(image);
                frame.top = ule16(image + 2);
                frame.width = ule16(image + 4);
                frame.height = ule16(image + 6);
                frame.interlaced = (image[8] & 0x40) != 0;
                if ((image[8] & 0x80) != 0) {
                    frame.local_colors = 1 << ((image[8] & 7) + 1);
                    frame.local_map.resize(static_cast<std::size_t>(3 * frame.local_colors));
                    if (std::fread(frame.local_map.data(), 1, frame.local_map.size(), fp) !=
                        frame.local_map.size()) {
                        stopped = "the file ends inside a local colour table";
                        break;
                    }
                }
                if (pending.control) {
                    frame.delay = pending.delay;
                    frame.disposal = pending.disposal;
                    frame.transparent = pending.transparent;
                    frame.user_input = pending.user_input;
                }
                frame.comments = std::move(pending.comments);
                pending = Pending{};
                frame.raster_offset = seekable ? std::ftell(fp) : -1;
                const int code_size = std::getc(fp);
                stream.frames.push_back(std::move(frame));
                if (code_size == EOF || skip() == Read::End) {
                    // Kept: its decode gives what the data holds, zeros after.
                    stopped = "the file ends inside the raster of its last image";
                    break;
                }
                continue;
            }
            if (introducer != kExtensionIntroducer) {
                stopped = "bytes that start no block";
                bad_block = true;
                break;
            }
            const int label = std::getc(fp);
            if (label == EOF) {
                stopped = "the file ends inside an extension";
                break;
            }
            int n = 0;
            Read r = Read::Ok;
            if (label == kGraphicControl) {
                r = sub_block(fp, block, n);
                if (r == Read::Ok && n >= 4) {
                    pending.control = true;
                    pending.disposal = (block[0] >> 2) & 7;
                    pending.user_input = (block[0] & 2) != 0;
                    pending.delay = ule16(block + 1);
                    pending.transparent = (block[0] & 1) != 0 ? block[3] : -1;
                }
                if (r == Read::Ok && n != 0) r = skip();
            } else if (label == kComment) {
                std::string text;
                for (;;) {
                    r = sub_block(fp, block, n);
                    if (r == Read::End || n == 0) break;
                    text.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
                }
                if (r == Read::Ok) pending.comments.push_back(std::move(text));
            } else if (label == kApplication) {
                r = sub_block(fp, block, n);
                const bool looping = r == Read::Ok && n == 11 &&
                                     (std::memcmp(block, "NETSCAPE2.0", 11) == 0 ||
                                      std::memcmp(block, "ANIMEXTS1.0", 11) == 0);
                while (r == Read::Ok && n != 0) {
                    r = sub_block(fp, block, n);
                    if (looping && r == Read::Ok && n >= 3 && block[0] == 1 &&
                        stream.loop_count < 0) {
                        stream.loop_count = ule16(block + 1);
                    }
                }
            } else {
                if (label == kPlainText) pending.control = false;  // its control was for the text
                r = skip();
            }
            if (r == Read::End) {
                stopped = "the file ends inside an extension";
                break;
            }
        }
        if (!pending.comments.empty() && !stream.frames.empty()) {
            auto& last = stream.frames.back().comments;
            for (auto& c : pending.comments) last.push_back(std::move(c));
        }
    } catch (const std::bad_alloc&) {
        gif_err(&desc, GIF_ERR_DATA, "nomemory", "not enough memory to read GIF file %s\n", shown);
    }

    if (stream.frames.empty()) {
        if (bad_block) gif_err(&desc, GIF_ERR_DATA, "badblock", "bad info in GIF file\n");
        if (stopped != nullptr || ended_early)
            gif_err(&desc, GIF_ERR_SYSTEM, "truncated", "GIF read err %d\n", errno);
        gif_err(&desc, GIF_ERR_DATA, "noimage", "Terminator char found!!\n");
    }
    if (stopped != nullptr) {
        std::fprintf(stderr, "GIF file %s: %s; %zu image(s) read\n", shown, stopped,
                     stream.frames.size());
    }

    stream.file_size = seekable && std::fseek(fp, 0, SEEK_END) == 0 ? std::ftell(fp) : -1;
    return desc;
}
