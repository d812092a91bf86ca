// The gifinfo command through our own host: the fields of each image, the
// extensions that feed them, what a damaged file still lists, and its errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/gif/anim_bytes.h"
#include "host/host.h"
#include "tests/gif/messages.h"
#include "tests/gif/not_files.h"
#include "interface/fresh_memory.h"

// Builds GIF files byte by byte, passes their paths to mexFunction through the test host, and
// checks the struct array, warning or error that comes back. The helpers below wrap one such call
// and read fields out of its first output, so a test first asserts that the call succeeded and
// only then reads fields. The cases run from well-formed files to damaged ones, then to a file
// that changes during the call, standard input, refused names, interruption and lack of memory.
// The later tests also compare the host's counts of live arrays, blocks and open descriptors
// around a call, to show that a failed call cleans up after itself.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

using namespace gifbytes;

namespace {

// Makes one call with one requested output. The name array belongs to the local handle, and the
// call only gets a plain pointer to it, so the handle has to outlive the call.
host::CallResult gifinfo(const std::string& path) {
    auto name = host::make_string(path);
    return host::call(mexFunction, 1, {name.get()});
}

// The index k counts images from 0. A missing field is recorded as a non-fatal failure and the
// null pointer is still returned. The outputs must exist, so check r.ok before calling this.
const mxArray* field(const host::CallResult& r, std::size_t k, const char* name) {
    const mxArray* f = mxGetField(r.outputs[0].get(), k, name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

std::vector<double> number(const host::CallResult& r, std::size_t k, const char* name) {
    return host::real_of(field(r, k, name));
}

// mxGetString writes a terminating NUL and needs room for it: for "GIF" the buffer has 4
// characters, and the last one is trimmed off again so that the result compares equal to a plain
// 3-character string.
std::string text(const mxArray* m) {
    std::string s(mxGetNumberOfElements(m) + 1, '\0');
    mxGetString(m, s.data(), s.size());
    s.resize(s.size() - 1);
    return s;
}

std::string text(const host::CallResult& r, std::size_t k, const char* name) {
    return text(field(r, k, name));
}

// The single-row check also covers an image without comments: its cell must be 1-by-0, not 0-by-0.
// An empty vector then stands for no comments, which differs from a vector holding one empty
// string.
std::vector<std::string> comments(const host::CallResult& r, std::size_t k) {
    const mxArray* c = field(r, k, "Comment");
    EXPECT_TRUE(mxIsCell(c));
    EXPECT_EQ(mxGetM(c), 1u);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < mxGetNumberOfElements(c); ++i) out.push_back(text(mxGetCell(c, i)));
    return out;
}

using V = std::vector<double>;

// The two images differ in position, size, table, interlacing, delay, disposal and transparency,
// so a value taken from the wrong image shows up. What belongs to the file as a whole must be the
// same in both elements.
TEST(Gifinfo, FieldsOfEachImage) {
    Bytes b = head("GIF89a", 4, 1, 5, 4);
    // The signature takes bytes 0 to 5, the screen width and height bytes 6 to 9 and the packed
    // flags byte 10, so the background index is byte 11. The value 2 lies within the four-colour
    // table.
    b[11] = 2;  // background index
    b = b + looping(3) + comment("first") + comment("second") +
        frame_bytes({0, 0, 5, 4, Bytes(20, 1), 1, -1, false, 0, 7}) +
        frame_bytes({1, 2, 2, 1, {3, 0}, 3, 0, true, 16, 250}) + comment("after the last") +
        trailer();
    TempFile file(b);
    const auto r = gifinfo(file.path());
    ASSERT_TRUE(r.ok) << r.error;
    const mxArray* info = r.outputs[0].get();
    ASSERT_TRUE(mxIsStruct(info));
    ASSERT_EQ(mxGetM(info), 1u);
    ASSERT_EQ(mxGetN(info), 2u);
    // These fields describe the file, not an image, and are repeated in both elements of the
    // struct array.
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(text(r, k, "Format"), "GIF");
        EXPECT_EQ(text(r, k, "FormatVersion"), "89a");
        EXPECT_EQ(number(r, k, "FileSize"), V{static_cast<double>(b.size())});
        EXPECT_EQ(number(r, k, "Width"), V{5});
        EXPECT_EQ(number(r, k, "Height"), V{4});
        EXPECT_EQ(number(r, k, "BackgroundColor"), V{2});
        EXPECT_EQ(number(r, k, "LoopCount"), V{3});
        // Only the last path component, with its slash, has to appear: for /tmp/x.gif that is
        // "/x.gif". The directory in front may be spelled differently from the path passed in.
        EXPECT_NE(text(r, k, "Filename").find(file.path().substr(file.path().rfind('/'))),
                  std::string::npos);
    }
    EXPECT_EQ(number(r, 0, "Left"), V{0});
    EXPECT_EQ(number(r, 1, "Left"), V{1});
    EXPECT_EQ(number(r, 1, "Top"), V{2});
    EXPECT_EQ(number(r, 1, "FrameWidth"), V{2});
    EXPECT_EQ(number(r, 1, "FrameHeight"), V{1});
    EXPECT_EQ(text(r, 0, "ColorTable"), "global");
    EXPECT_EQ(text(r, 1, "ColorTable"), "local");
    EXPECT_EQ(number(r, 0, "NumberOfColors"), V{4});
    // The 16 comes from the second image's local table, while the first image, having none,
    // reports the 4 colours of the global one.
    EXPECT_EQ(number(r, 1, "NumberOfColors"), V{16});
    EXPECT_TRUE(mxIsLogical(field(r, 1, "Interlaced")));
    EXPECT_EQ(number(r, 0, "Interlaced"), V{0});
    EXPECT_EQ(number(r, 1, "Interlaced"), V{1});
    EXPECT_EQ(number(r, 0, "DelayTime"), V{7});
    EXPECT_EQ(number(r, 1, "DelayTime"), V{250});
    EXPECT_EQ(text(r, 0, "DisposalMethod"), "leaveInPlace");
    EXPECT_EQ(text(r, 1, "DisposalMethod"), "restorePrevious");
    // Empty means that no colour is transparent. It must stay distinct from 0, which is a valid
    // index and is what the second image uses.
    EXPECT_EQ(number(r, 0, "TransparentColor"), V{});
    EXPECT_EQ(number(r, 1, "TransparentColor"), V{0});
    EXPECT_EQ(comments(r, 0), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(comments(r, 1), (std::vector<std::string>{"after the last"}));
}

// An empty LoopCount means no loop extension, which differs from a stored 0, reported as infinity.
// The stored count is 16 bits wide, so 65535 is its largest value and must come back unchanged.
TEST(Gifinfo, LoopCountAndDisposalNames) {
    const Bytes one = frame_bytes({0, 0, 1, 1, {0}});
    struct Case {
        const char* what;
        Bytes extensions;
        V loop;
    };
    const std::vector<Case> cases = {
        {"none", {}, V{}},
        {"for ever", looping(0), V{INFINITY}},
        {"the other identifier", looping(65535, "ANIMEXTS1.0"), V{65535}},
        {"the first of two", looping(2) + looping(5), V{2}},
        {"an application extension of another kind", looping(2, "XMP DataXMP"), V{}},
    };
    for (const auto& c : cases) {
        TempFile file(head() + c.extensions + one + trailer());
        const auto r = gifinfo(file.path());
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(number(r, 0, "LoopCount"), c.loop) << c.what;
    }
    // Disposal is a three-bit field, so eight values can occur in a file. GIF defines 0 to 3; the
    // values 4 to 7 are reported like 0.
    const char* names[8] = {"doNotSpecify", "leaveInPlace", "restoreBG",    "restorePrevious",
                            "doNotSpecify", "doNotSpecify", "doNotSpecify", "doNotSpecify"};
    for (int d = 0; d < 8; ++d) {
        TempFile file(head() + frame_bytes({0, 0, 1, 1, {0}, d}) + trailer());
        const auto r = gifinfo(file.path());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(text(r, 0, "DisposalMethod"), names[d]) << d;
    }
}

// A control extension goes with the next graphic: one before a plain-text
// extension is not the next image's; without one the defaults hold.
TEST(Gifinfo, ControlExtensionsBelongToTheNextGraphic) {
    // The 12 is the length of the fixed part: four two-byte grid numbers, two cell sizes and two
    // colour indexes. The text follows as ordinary sub-blocks. This block counts as a graphic and
    // so uses up the control extension before it.
    const Bytes plain_text =
        Bytes{0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0} + sub_blocks({'h', 'i'});
    // The control values 2, 1 and 9 all differ from the defaults checked below, so any that leaked
    // into the image would be seen. The image is put together from its parts so that no second
    // control extension precedes it. The 0 leaves out the global table, hence the "none", 0 and
    // empty background further down.
    TempFile file(head("GIF87a", 0) + control(2, 1, 9) + plain_text + image(1, 1) +
                  raster(8, root_codes(8, {0})) + trailer());
    const auto r = gifinfo(file.path());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(text(r, 0, "FormatVersion"), "87a");
    EXPECT_EQ(number(r, 0, "DelayTime"), V{0});
    EXPECT_EQ(text(r, 0, "DisposalMethod"), "doNotSpecify");
    EXPECT_EQ(number(r, 0, "TransparentColor"), V{});
    EXPECT_EQ(text(r, 0, "ColorTable"), "none");
    EXPECT_EQ(number(r, 0, "NumberOfColors"), V{0});
    EXPECT_EQ(number(r, 0, "BackgroundColor"), V{});
}

// Rasters are skipped, not decoded: codes that would make the decoder warn do
// not matter; what the walk cannot read past ends the list with a warning.
TEST(Gifinfo, DamagedFiles) {
    const Bytes one = frame_bytes({0, 0, 1, 1, {0}});
    // With a code size of 8, code 256 clears the table, so the 4000 after it refers to an entry
    // that cannot exist yet. The sub-block lengths are still right, which is all that skipping the
    // raster needs.
    const Bytes garbage_raster = control(1) + image(1, 1) + raster(8, {256, 4000, 3, 3, 3, 3});
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t images;
        const char* warning;  // a part of the warning, or "" for none
    };
    // An image counts once its raster has begun: a file cut in the raster still lists that image,
    // one cut in its descriptor or local table does not. In the descriptor case the 12 bytes kept
    // are an 8-byte control extension and 4 of the descriptor's 10 bytes. A missing trailer alone
    // gives no warning.
    const std::vector<Case> cases = {
        {"undecodable raster", head() + one + garbage_raster + one + trailer(), 3, ""},
        {"no trailer", head() + one + one, 2, ""},
        {"cut inside the last raster", head() + one + Bytes(one.begin(), one.end() - 3), 2,
         "ends inside the raster of its last image; 2 image(s) read"},
        {"cut inside a descriptor", head() + one + Bytes(one.begin(), one.begin() + 12), 1,
         "ends inside an image descriptor"},
        {"cut inside a local table", head() + one + image(1, 1, false, 8), 1, "ends inside"},
        {"cut inside an extension", head() + one + Bytes{0x21, 0xFE, 9, 'a'}, 1,
         "ends inside an extension"},
        {"a byte that starts no block", head() + one + Bytes{0x00} + one + trailer(), 1,
         "bytes that start no block"},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.bytes;
        // Eight colours take 24 bytes, so dropping 5 leaves 19 and the file ends within the table.
        // The cut is tied to the case by its text: rename the case in both places.
        if (std::string(c.what) == "cut inside a local table") bytes.resize(bytes.size() - 5);
        TempFile file(bytes);
        // Warnings reach the test through standard error. The capture is closed before any
        // assertion can leave the loop, because googletest allows only one capture at a time.
        testing::internal::CaptureStderr();
        const auto r = gifinfo(file.path());
        const std::string warnings = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(mxGetN(r.outputs[0].get()), c.images) << c.what;
        // A case without a warning must leave standard error entirely empty, so an unexpected
        // warning of any wording fails it.
        if (*c.warning == '\0') {
            EXPECT_EQ(warnings, "") << c.what;
        } else {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ": " << warnings;
        }
    }
}

// Comments go with the image after them, the last image also takes those after
// it; each is its text up to a NUL, however many sub-blocks it spans; one cut
// off by the end of the file is dropped, those before it kept.
TEST(Gifinfo, Comments) {
    const Bytes one = frame_bytes({0, 0, 1, 1, {0}});
    // A sub-block carries at most 255 bytes, so 600 characters need three of them, 255 + 255 + 90,
    // and have to be joined again without the length bytes.
    const std::string long_text(600, 'x');
    using S = std::vector<std::string>;
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<S> comments;  // per image
    };
    // In the last case the sub-block "ab" is complete and the next one promises 3 bytes but has 1.
    // The whole comment is dropped, "ab" included, and the second image keeps just "b".
    const std::vector<Case> cases = {
        {"before, between and after the images",
         head() + comment("a") + one + comment("b") + comment("c") + one + one + comment("d") +
             comment("e") + trailer(),
         {{"a"}, {"b", "c"}, {"d", "e"}}},
        {"after the last image only",
         head() + one + one + comment("end") + trailer(),
         {{}, {"end"}}},
        {"empty, long, and with a NUL",
         head() + comment("") + comment(long_text) + comment(std::string("p\0q", 3)) +
             comment("r") + one + trailer(),
         {{"", long_text, "p", "r"}}},
        {"cut inside a comment",
         head() + one + comment("kept") + Bytes{0x21, 0xFE, 9, 'a', 'b'},
         {{"kept"}}},
        {"cut inside a comment's sub-blocks",
         head() + one + comment("b") + one + Bytes{0x21, 0xFE, 2, 'a', 'b', 3, 'c'},
         {{}, {"b"}}},
    };
    for (const auto& c : cases) {
        TempFile file(c.bytes);
        // The files cut short cause warnings, which are captured and discarded here; the wording
        // is checked in DamagedFiles.
        testing::internal::CaptureStderr();
        const auto r = gifinfo(file.path());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        // A fatal check, since the loop below indexes the output by the expected number of images
        // and would run past the end of a shorter one.
        ASSERT_EQ(mxGetN(r.outputs[0].get()), c.comments.size()) << c.what;
        for (std::size_t k = 0; k < c.comments.size(); ++k)
            EXPECT_EQ(comments(r, k), c.comments[k]) << c.what << ", image " << k + 1;
    }
}

// The file is walked twice: to count its images and comments, then to read them.
// A file whose counts change in between is refused; one whose other fields change
// gives them as the second walk found them.
TEST(Gifinfo, FileChangedBetweenTheWalks) {
    const Bytes one = frame_bytes({0, 0, 1, 1, {0}});
    // The counts to beat are 2 images, 1 comment and 2 characters of comment text.
    const Bytes before = head() + comment("ab") + one + one + trailer();
    struct Case {
        const char* what;
        Bytes after;
        bool changed;
    };
    // "a" and "b" keep the 2 characters but make 2 comments; "abc" keeps 1 comment but has 3
    // characters. So both the number of comments and their length have to be compared. The last
    // case has 2 images and 1 comment of 2 characters again, and passes although nearly everything
    // else differs.
    const std::vector<Case> cases = {
        {"an image more", head() + comment("ab") + one + one + one + trailer(), true},
        {"an image less", head() + comment("ab") + one + trailer(), true},
        {"a comment more, as many bytes",
         head() + comment("a") + comment("b") + one + one + trailer(), true},
        {"a longer comment", head() + comment("abc") + one + one + trailer(), true},
        {"the comment elsewhere, other fields",
         head("GIF87a", 2, 1, 7, 3) + one + looping(4) + comment("xy") +
             frame_bytes({0, 0, 1, 1, {0}, 2, 1, true}) + trailer(),
         false},
    };
    // Taken before the loop and compared after it, when the results of all cases are destroyed, so
    // the refused calls and the successful ones are both covered.
    const std::size_t arrays = host::live_arrays();
    const std::size_t fds = host::open_descriptors();
    for (const auto& c : cases) {
        TempFile file(before);
        // The hook runs when an array is next created, which is how the test gets in between the
        // two walks. Opening with "wb" truncates and rewrites the same file instead of replacing
        // it, so a descriptor already open on it sees the new bytes. Closing it flushes them
        // before the second walk starts.
        host::at_next_array([&] {
            std::FILE* f = std::fopen(file.path().c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.after.data(), 1, c.after.size(), f);
            std::fclose(f);
        });
        const auto r = gifinfo(file.path());
        if (c.changed) {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.error_id, "gifstable:gifinfo:changed") << c.what;
            EXPECT_EQ(r.error, "the file changed while it was read\n") << c.what;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        // A fresh call on the rewritten file gives the expected values. Any field still held over
        // from the first walk, FileSize included, would differ from it.
        const auto now = gifinfo(file.path());
        ASSERT_TRUE(now.ok) << now.error;
        for (std::size_t k = 0; k < 2; ++k) {
            for (const char* name : {"FileSize", "Width", "Height", "NumberOfColors", "Interlaced",
                                     "DisposalMethod", "TransparentColor", "LoopCount"}) {
                EXPECT_EQ(host::real_of(field(r, k, name)), host::real_of(field(now, k, name)))
                    << c.what << ", image " << k + 1 << ": " << name;
            }
            EXPECT_EQ(comments(r, k), comments(now, k)) << c.what;
        }
        // Fixed values from the new contents: the version is now 87a, and the comment has moved
        // from the first image to the second.
        EXPECT_EQ(text(r, 0, "FormatVersion"), "87a");
        EXPECT_EQ(comments(r, 1), std::vector<std::string>{"xy"});
    }
    EXPECT_EQ(host::live_arrays(), arrays);
    EXPECT_EQ(host::live_blocks(), 0u);
    EXPECT_EQ(host::open_descriptors(), fds);
}

// Standard input ('<') is walked twice from where it stood at the call; one that
// cannot seek is refused.
TEST(Gifinfo, StandardInput) {
    const Bytes gif = head() + comment("c") + frame_bytes({0, 0, 1, 1, {0}}) + trailer();
    // Two bytes before the GIF and four after it show that the walks start from the current
    // position, not from offset 0, and stop at the trailer.
    TempFile file(Bytes{'a', 'b'} + gif + Bytes{'t', 'a', 'i', 'l'});
    {
        const int fd = ::open(file.path().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ::lseek(fd, 2, SEEK_SET);
        // The position is set to 2 before the descriptor is handed over. A duplicated descriptor
        // shares its offset with the original, so standard input starts at the GIF and fd itself
        // can be closed at once.
        StdinFrom in(fd);
        ::close(fd);
        const auto r = gifinfo("<");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(text(r, 0, "Filename"), "<");
        EXPECT_EQ(comments(r, 0), std::vector<std::string>{"c"});
        // Left just after the trailer, what follows it unread.
        EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), static_cast<off_t>(2 + gif.size()));
    }
    // The pipe carries the same valid GIF, so the refusal can only come from its not being
    // seekable. The block above ends the first redirection before this one begins.
    StdinPipe in(gif);
    const auto r = gifinfo("<");
    EXPECT_EQ(r.error_id, "gifstable:gifinfo:seek");
    EXPECT_EQ(r.error, "standard input can be read only from a file, not a pipe or a terminal\n");
}

TEST(Gifinfo, Errors) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Without a single image there is nothing to list, so the faults that only warn in
    // DamagedFiles are errors here. Even an intact file with just a comment and a trailer is
    // refused.
    const std::vector<Case> cases = {
        {"no image", head() + comment("x") + trailer(), "Terminator char found!!\n"},
        {"no image, a bad block", head() + Bytes{0x07}, "bad info in GIF file\n"},
        {"no image, cut", head() + comment("x"), "GIF read err %d\n"},
        {"no image, cut inside an extension", head() + Bytes{0x21, 0xFE, 4, 'a'},
         "GIF read err %d\n"},
        {"not a GIF", Bytes{'P', 'N', 'G', 0, 0, 0, 0}, "%s: not a GIF file\n"},
    };
    for (const auto& c : cases) {
        TempFile file(c.bytes);
        const auto r = gifinfo(file.path());
        EXPECT_FALSE(r.ok) << c.what;
        std::string want = c.message;
        // Only %s is filled in here, with the path of the temporary file. A %d stays in the
        // pattern for messages::matches, since the error number is not fixed by the test.
        if (const auto at = want.find("%s"); at != std::string::npos)
            want.replace(at, 2, file.path());
        EXPECT_TRUE(messages::matches(want, r.error)) << c.what << ": " << r.error;
    }
    auto number_input = host::make_scalar(1);
    EXPECT_EQ(host::call(mexFunction, 1, {number_input.get()}).error_id,
              "gifstable:gifinfo:filename");
    EXPECT_EQ(host::call(mexFunction, 1, {}).error_id, "gifstable:gifinfo:nargin");
    // The length 7 is given explicitly because a plain literal would end at the NUL and pass "a"
    // as the name.
    auto with_nul = host::make_string(std::string("a\0b.gif", 7));
    const auto nul = host::call(mexFunction, 1, {with_nul.get()});
    EXPECT_EQ(nul.error_id, "gifstable:gifinfo:filename");
    EXPECT_EQ(nul.error, "the file name must not hold a NUL character (char(0))\n");
    EXPECT_TRUE(messages::matches("open err %d on " + testing::TempDir() + "none.gif\n",
                                  gifinfo(testing::TempDir() + "none.gif").error));
}

// A name that is not a regular file is refused before anything is read from it:
// a named pipe read by the first walk would be empty (or wait for a writer for
// ever) at the second.
TEST(Gifinfo, RefusesNamesThatAreNotFiles) {
    const Bytes gif = head() + frame_bytes({0, 0, 1, 1, {0}}) + trailer();
    NotFiles names(gif);
    // Counted after the names are set up, so any descriptors they hold open appear in both counts.
    const std::size_t fds = host::open_descriptors();
    for (const auto& n : names.names()) {
        const auto r = gifinfo(n.path);
        EXPECT_EQ(r.error_id, "gifstable:gifinfo:seek") << n.what;
        EXPECT_EQ(r.error, n.path +
                               " is a pipe, a device or a socket, not a file: only files are read "
                               "(copy it to a file first)\n")
            << n.what;
    }
    EXPECT_EQ(names.waiting(), names.fed());  // the pipe's bytes are all still there
    EXPECT_EQ(host::open_descriptors(), fds);
}

// Many images: the walks ask the host for Ctrl-C as they go.
Bytes many_images(std::size_t n) {
    Bytes b = head("GIF89a", 4, 1, 2, 1);
    const Bytes one = frame_bytes({0, 0, 1, 1, {1}});
    for (std::size_t k = 0; k < n; ++k) b.insert(b.end(), one.begin(), one.end());
    return b + trailer();
}

// Ctrl-C ends the call with gifstable:gifinfo:interrupted, whether it comes
// while the file is walked or while its images are described, and leaves
// nothing behind.
TEST(Gifinfo, Interrupted) {
    struct Case {
        const char* when;
        std::size_t images;
    };
    // The interrupt is armed in the same way for both cases, so the number of images decides where
    // it strikes: 5000 are enough for the walk to ask the host, while with 3 the first question
    // comes when the images are described.
    for (const Case& c : {Case{"walking", 5000}, Case{"describing", 3}}) {
        TempFile file(many_images(c.images));
        const std::size_t arrays = host::live_arrays();
        const std::size_t fds = host::open_descriptors();
        host::set_interrupt_after(1);
        const auto r = gifinfo(file.path());
        // Disarmed before the checks, so that neither the repeated call below nor a later test is
        // interrupted.
        host::set_interrupt_after(0);
        EXPECT_EQ(r.error_id, "gifstable:gifinfo:interrupted") << c.when << ": " << r.error;
        EXPECT_EQ(r.error, "interrupted\n") << c.when;
        EXPECT_EQ(host::live_arrays(), arrays) << c.when;
        EXPECT_EQ(host::live_blocks(), 0u) << c.when;
        EXPECT_EQ(host::open_descriptors(), fds) << c.when;
        // The same file must be readable straight afterwards, which shows that the interrupted
        // call left no state that spoils the next one.
        const auto again = gifinfo(file.path());
        ASSERT_TRUE(again.ok) << c.when << ": " << again.error;
        EXPECT_EQ(mxGetNumberOfElements(again.outputs[0].get()), c.images);
    }
}

// A description the process cannot hold is refused before it is made, with
// gifstable:gifinfo:nomemory, not left to fail in the host: here 200,000
// images under an address-space limit (ulimit -v) of 64 MB more than the
// process has. In a child process, which the limit would otherwise cripple.
TEST(Gifinfo, RefusesWhatCannotFit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address-space limit";
#else
    TempFile file(many_images(200000));
    // The child receives a copy of unwritten stdio buffers and could print them a second time, so
    // they are emptied before the fork.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code and leaves by _exit. A googletest assertion would
    // return into the test runner and carry on there as a second process, and a normal exit would
    // run cleanup that belongs to the parent.
    if (child == 0) {
        std::size_t kib = 0;
        if (!ProcKib("/proc/self/status", {"VmSize:"}, kib)) ::_exit(3);
        // The status file counts in KiB, hence the factor 1024. The margin is 67,108,864 bytes,
        // about 335 for each of the 200,000 images, or under 18 for each of the 19 fields these
        // tests read. Too small a margin would make the call fail for other reasons, too large a
        // one would let it succeed.
        const rlimit limit{kib * 1024 + (std::size_t{64} << 20),
                           kib * 1024 + (std::size_t{64} << 20)};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        const auto r = gifinfo(file.path());
        ::_exit(r.error_id == "gifstable:gifinfo:nomemory" ? 0 : r.ok ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so a crash has to be ruled out before
    // WEXITSTATUS means anything.
    ASSERT_TRUE(WIFEXITED(status));
    // Besides the two codes named in the message, 3 means that the child could not read its own
    // size or set the limit, so the call was not tried.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: described all the same; 2: another error";
#endif
}

}  // namespace
