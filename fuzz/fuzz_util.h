// Helpers shared by the fuzz targets: a file in memory that the codec opens by
// name, a count of the descriptors open on it, and a hard stop that
// libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

// The texts of the read path's refusals, which every reading target may meet;
// true when m holds one of them or one of extra.
inline bool read_refusal(const std::string& m, std::initializer_list<const char*> extra = {}) {
    static const char* const texts[] = {
        "open err ",
        ": not a GIF file\n",
        "incorrect GIF file ",
        "could not read GIF colormap\n",
        "GIF read err ",
        "Terminator char found!!\n",
        "bad info in GIF file\n",
    };
    for (const char* t : texts) {
        if (m.find(t) != std::string::npos) return true;
    }
    for (const char* t : extra) {
        if (m.find(t) != std::string::npos) return true;
    }
    return false;
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                    \
    do {                                                    \
        if (!(cond)) ::fuzz::fail(#cond " (" __FILE__ ")"); \
    } while (0)

// A memory file with a path (/proc/self/fd/N): the codec opens it with fopen like
// any file, and nothing touches the disk.
class MemFile {
public:
    MemFile() {
        fd_ = memfd_create("fuzz-gif", 0);
        if (fd_ < 0) fail("memfd_create");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemFile() { close(fd_); }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    const char* path() const { return path_.c_str(); }
    int fd() const { return fd_; }

    void assign(const uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0) fail("ftruncate");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) fail("pwrite");
            done += static_cast<std::size_t>(n);
        }
    }

    std::vector<uint8_t> contents() const {
        const off_t size = lseek(fd_, 0, SEEK_END);
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) fail("pread");
            done += static_cast<std::size_t>(n);
        }
        return bytes;
    }

private:
    int fd_ = -1;
    std::string path_;
};

// Number of open descriptors on the memory file: the MemFile's own one, plus one
// for each stream opened on it and not closed. (Counting all descriptors would
// also count those of helper processes the sanitizers start for symbolizing.)
inline int descriptors_on(const MemFile& file) {
    struct stat own;
    if (fstat(file.fd(), &own) != 0) fail("fstat");
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) fail("opendir /proc/self/fd");
    int count = 0;
    while (const dirent* e = readdir(dir)) {
        struct stat st;
        if (e->d_name[0] == '.' || fstatat(dirfd(dir), e->d_name, &st, 0) != 0) continue;
        if (st.st_dev == own.st_dev && st.st_ino == own.st_ino) ++count;
    }
    closedir(dir);
    return count;
}

// Takes bytes from the front of the input; zeros once it is used up.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    const uint8_t* rest() const { return p_; }
    void skip(std::size_t n) { p_ += n < left() ? n : left(); }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Stored (interlaced) rows in display order: passes start at rows 0, 4, 2, 1 and
// step 8, 8, 4, 2. Shared by the read-path and animation targets.
inline std::vector<uint8_t> display_order(const std::vector<uint8_t>& stored, int32_t width,
                                          int32_t height) {
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    std::vector<uint8_t> out(stored.size());
    if (stored.empty()) return out;
    const auto w = static_cast<std::size_t>(width);
    std::size_t from = 0;
    for (int pass = 0; pass < 4; ++pass) {
        for (int32_t r = start[pass]; r < height; r += step[pass]) {
            std::memcpy(out.data() + static_cast<std::size_t>(r) * w, stored.data() + from * w, w);
            ++from;
        }
    }
    return out;
}

}  // namespace fuzz
