#include "gif/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct SafeSave {
    char* temp;      // the new file
    char* target;    // the file it replaces (a symbolic link's file, resolved)
    bool committed;  // renamed over the target: nothing left to remove
};

namespace {

// Tries at new names before giving up: only names taken by other files (from
// other saves running at the same moment) make a try fail.
constexpr int kTries = 64;
constexpr char kPrefix[] = ".gifwrite-";
constexpr char kSuffix[] = ".tmp";
constexpr std::size_t kHexDigits = 16;

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t fresh_number() {
    static uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return mix(static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
               (static_cast<uint64_t>(getpid()) << 44) ^ mix(++counter));
}

// Length of the folder part of path, its final slash included (0: the current folder).
std::size_t folder_length(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

void release(SafeSave* save) {
    if (save == nullptr) return;
    std::free(save->temp);
    std::free(save->target);
    std::free(save);
}

// Makes the new file beside target: *fd and save->temp on success; -1 with errno.
int create_beside(const char* target, SafeSave* save, int* fd) {
    const std::size_t folder = folder_length(target);
    const std::size_t size = folder + sizeof kPrefix - 1 + kHexDigits + sizeof kSuffix;
    save->temp = static_cast<char*>(std::malloc(size));
    if (save->temp == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(save->temp, target, folder);
    for (int k = 0; k < kTries; ++k) {
        char* p = save->temp + folder;
        std::memcpy(p, kPrefix, sizeof kPrefix - 1);
        p += sizeof kPrefix - 1;
        uint64_t n = fresh_number();
        for (std::size_t d = 0; d < kHexDigits; ++d, n >>= 4) *p++ = "0123456789abcdef"[n & 15];
        std::memcpy(p, kSuffix, sizeof kSuffix);
        *fd = ::open(save->temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (*fd >= 0) return 0;
        if (errno != EEXIST) return -1;
    }
    return -1;  // errno is EEXIST
}

// The replaced file's permission bits and owner, where the system allows it.
void keep_mode(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        (void)!::fchown(fd, old.st_uid, old.st_gid);
    }
    (void)!::fchmod(fd, old.st_mode & 07777);
}

}  // namespace

namespace {

// What writing name means: a new file, a file replaced through a new one beside
// it (resolved: its own name when name is a link to it), a stream written
// through (devices, pipes, dangling links, links to files no path names), or a
// failure (errno set: a folder, a name that cannot be looked at).
enum class Target { New, Replace, Stream, Failure };

Target classify(const char* name, struct stat* st, char** resolved) {
    *resolved = nullptr;
    if (name[0] == '\0') {  // no file has the empty name
        errno = ENOENT;
        return Target::Failure;
    }
    if (::lstat(name, st) != 0) return errno == ENOENT ? Target::New : Target::Failure;
    if (S_ISLNK(st->st_mode)) {
        // A dangling link: creating through it makes the file it names.
        if (::stat(name, st) != 0) return Target::Stream;
        // The file's own name, where it has one that leads back to it; a link to
        // a file without one (/proc/self/fd/N of a deleted or memory file) can
        // only be written through.
        *resolved = ::realpath(name, nullptr);
        struct stat there {};
        if (*resolved == nullptr || ::stat(*resolved, &there) != 0 || there.st_dev != st->st_dev ||
            there.st_ino != st->st_ino) {
            std::free(*resolved);
            *resolved = nullptr;
            return Target::Stream;
        }
    }
    if (S_ISDIR(st->st_mode)) {
        std::free(*resolved);
        *resolved = nullptr;
        errno = EISDIR;
        return Target::Failure;
    }
    if (!S_ISREG(st->st_mode)) {
        std::free(*resolved);
        *resolved = nullptr;
        return Target::Stream;
    }
    return Target::Replace;
}

}  // namespace

bool safe_replaces(const char* name) {
    struct stat st {};
    char* resolved = nullptr;
    const Target t = classify(name, &st, &resolved);
    std::free(resolved);
    return t == Target::Replace;
}

std::FILE* safe_open(const char* name, SafeSave** save_out) {
    *save_out = nullptr;
    struct stat st {};
    char* resolved = nullptr;
    const Target target = classify(name, &st, &resolved);
    if (target == Target::Failure) return nullptr;
    if (target == Target::Stream) return std::fopen(name, "w+");
    const bool exists = target == Target::Replace;
    // Replacing a file that could not be opened for writing would get round its
    // protection.
    if (exists &&
        ::faccessat(AT_FDCWD, resolved != nullptr ? resolved : name, W_OK, AT_EACCESS) != 0) {
        const int err = errno;
        std::free(resolved);
        errno = err;
        return nullptr;
    }

    auto* save = static_cast<SafeSave*>(std::calloc(1, sizeof(SafeSave)));
    if (save == nullptr) {
        std::free(resolved);
        errno = ENOMEM;
        return nullptr;
    }
    save->target = resolved != nullptr ? resolved : ::strdup(name);
    int fd = -1;
    if (save->target == nullptr || create_beside(save->target, save, &fd) != 0) {
        const int err = save->target == nullptr ? ENOMEM : errno;
        release(save);
        errno = err;
        return nullptr;
    }
    if (exists) keep_mode(fd, st);
    std::FILE* fp = ::fdopen(fd, "w+");
    if (fp == nullptr) {
        const int err = errno;
        ::close(fd);
        ::unlink(save->temp);
        release(save);
        errno = err;
        return nullptr;
    }
    *save_out = save;
    return fp;
}

int safe_commit(std::FILE* fp, SafeSave* save) {
    if (std::fflush(fp) != 0) return errno != 0 ? errno : EIO;
    if (std::ferror(fp) != 0) return EIO;
    // EINVAL: a file system without synchronisation; there is nothing to wait for.
    if (::fsync(::fileno(fp)) != 0 && errno != EINVAL) return errno;
    if (::rename(save->temp, save->target) != 0) return errno;
    save->committed = true;
    // The new name reaches the disk with its folder; a failure here loses nothing
    // that a plain write would keep.
    const std::size_t folder = folder_length(save->target);
    char* path = static_cast<char*>(std::malloc(folder + 2));
    if (path != nullptr) {
        if (folder == 0) {
            std::memcpy(path, ".", 2);
        } else {
            std::memcpy(path, save->target, folder);
            path[folder] = '\0';
        }
        const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
        std::free(path);
    }
    return 0;
}

void safe_close(std::FILE* fp, SafeSave* save) {
    if (fp != nullptr) std::fclose(fp);
    if (save != nullptr && !save->committed) ::unlink(save->temp);
    release(save);
}
