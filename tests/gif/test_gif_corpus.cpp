// The corpus of real GIF files: each decodes through the imgload command to its
// expected sizes, digests, warnings or error; and the clean ones decode to the
// same indices and colour map as giflib gives.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "gif/gif_read.h"
#include "host/host.h"
#include "json_lite.h"
#include "messages.h"
#include "sha256.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = GIF_CORPUS_DIR;

std::vector<json::Value> expected_decodes() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kCorpus / "expected")) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<json::Value> out;
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream text;
        text << in.rdbuf();
        out.push_back(json::parse(text.str()));
    }
    return out;
}

// A matrix of values 0..255 as bytes, row by row.
std::vector<uint8_t> rows_as_bytes(const mxArray* m) {
    const std::size_t rows = mxGetM(m), cols = mxGetN(m);
    const std::vector<double> v = host::real_of(m);
    std::vector<uint8_t> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < cols; ++j) out.push_back(static_cast<uint8_t>(v[i + j * rows]));
    }
    return out;
}

// The expected messages name the files relative to the corpus folder.
class InCorpus {
public:
    InCorpus() : previous_(fs::current_path()) { fs::current_path(kCorpus); }
    ~InCorpus() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// The corpus ships in the repository (tests/data/gif-corpus): a missing one is a
// broken checkout, not a reason to skip.
#define REQUIRE_CORPUS()                                                             \
    ASSERT_TRUE(fs::is_directory(kCorpus / "expected"))                                   \
        << "GIF corpus missing at " << kCorpus << " (it ships in tests/data/gif-corpus)"

TEST(Corpus, EveryFileDecodesAsExpected) {
    REQUIRE_CORPUS();
    InCorpus here;
    const auto decodes = expected_decodes();
    ASSERT_FALSE(decodes.empty());
    for (const json::Value& e : decodes) {
        const std::string file = e["file"].text;
        const std::string status = e["status"].text;
        SCOPED_TRACE(file);
        auto name = host::make_string(file);
        testing::internal::CaptureStderr();
        auto r = host::call(mexFunction, 2, {name.get()});
        const auto warnings = messages::lines(testing::internal::GetCapturedStderr());

        if (status == "error") {
            EXPECT_FALSE(r.ok);
            if (!e["message"].is_null()) {
                EXPECT_EQ(r.error, e["message"].text);
            }
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        const mxArray* image = r.outputs[0].get();
        const mxArray* map = r.outputs[1].get();
        EXPECT_EQ(mxGetM(image), e["height"].number);
        EXPECT_EQ(mxGetN(image), e["width"].number);
        EXPECT_EQ(mxGetM(map), e["ncolors"].number);
        EXPECT_EQ(mxGetN(map), 3u);
        EXPECT_EQ(sha256::hex(rows_as_bytes(map)), e["map_sha256"].text);
        if (status == "undefined") continue;  // the pixels depend on an undefined string
        EXPECT_EQ(sha256::hex(rows_as_bytes(image)), e["index_sha256"].text);
        std::vector<std::string> want;
        for (const auto& w : e["warning_lines"].items) want.push_back(w.text);
        EXPECT_TRUE(messages::all_match(want, warnings)) << testing::PrintToString(warnings);
    }
}

// giflib reads the clean files (no error, no warning) to the same first image.
TEST(Corpus, CleanFilesDecodeAsGiflibDecodes) {
    REQUIRE_CORPUS();
    int compared = 0;
    for (const json::Value& e : expected_decodes()) {
        if (e["status"].text != "ok" || e["warnings"].number != 0) continue;
        const std::string path = (kCorpus / e["file"].text).string();
        SCOPED_TRACE(path);
        int error = 0;
        GifFileType* theirs = DGifOpenFileName(path.c_str(), &error);
        if (theirs == nullptr) continue;
        if (DGifSlurp(theirs) != GIF_OK || theirs->ImageCount < 1) {
            DGifCloseFile(theirs, &error);
            continue;
        }
        const SavedImage& first = theirs->SavedImages[0];
        const ColorMapObject* their_map = first.ImageDesc.ColorMap != nullptr ? first.ImageDesc.ColorMap
                                                                               : theirs->SColorMap;

        GifDescGuard ours(opengif(path.c_str()));
        imgload(ours.ref());
        const GifDesc& d = *ours.get();
        EXPECT_EQ(d.width, first.ImageDesc.Width);
        EXPECT_EQ(d.height, first.ImageDesc.Height);
        if (d.npixels > 0 && d.width == first.ImageDesc.Width && d.height == first.ImageDesc.Height) {
            EXPECT_TRUE(std::equal(d.pixels, d.pixels + d.npixels, first.RasterBits)) << "indices differ";
        }
        ASSERT_EQ(d.ncolors, their_map != nullptr ? their_map->ColorCount : 0);
        for (int k = 0; k < d.ncolors; ++k) {
            const GifColorType& c = their_map->Colors[k];
            EXPECT_TRUE(d.red[k] == c.Red && d.green[k] == c.Green && d.blue[k] == c.Blue) << "entry " << k;
        }
        DGifCloseFile(theirs, &error);
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

}  // namespace
