// Saving a file whole or not at all. The bytes go to a new file beside the
// target (same folder, a hidden name of our own, created exclusively), which is
// flushed to the disk and renamed over the target only once every byte is
// written: the target then holds either its old contents or the whole new file,
// never a part. A save that is closed without being committed removes its new
// file.
//
// Targets that are not regular files (a terminal, a pipe, /dev/null) cannot be
// replaced and are written as streams, as are dangling symbolic links and links
// to files that no path names (/proc/self/fd/N of a deleted or memory file). A
// symbolic link to a file is followed: the file it names is replaced and the
// link stays.
//
// The record and its texts come from std::malloc; whoever holds a save releases
// it with safe_close on every path (the GIF descriptor does so in fermgif).
#pragma once

#include <cstdio>

struct SafeSave;

// Opens a stream for writing name. For a regular or new file the stream is the
// new file beside it (mode 0666 less the umask for a new target; an existing
// target's permission bits and, where allowed, its owner are kept) and *save
// receives the pending save; for a stream target *save is null. Returns null with
// errno set, having left nothing behind, when the file cannot be created (also
// for a folder: EISDIR, and for a target that is not writable: EACCES).
std::FILE* safe_open(const char* name, SafeSave** save);

// True when name is an existing regular file that safe_open would replace
// through a new file beside it (not written through as a stream, so that it can
// be read while its replacement is written).
bool safe_replaces(const char* name);

// Flushes fp (the stream safe_open returned with save) to the disk and renames
// the new file over the target. Returns 0, or the system error number of the
// step that failed (the target is then unchanged; safe_close still removes the
// new file).
int safe_commit(std::FILE* fp, SafeSave* save);

// Closes fp; when save is not committed, removes its new file. Releases save.
// Either may be null.
void safe_close(std::FILE* fp, SafeSave* save);
