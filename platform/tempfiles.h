#pragma once
// The player's temporary files. They live in a folder of the process's own inside the per-user
// private folder, where no other user can plant or remove a file and no other player's clean-up
// reaches them; every file is still created exclusively and never through a symlink.
#include <QString>

namespace zp {

// The folder of this process's temporary files: a folder of its own in the private folder
// (privateFolder()/temp-XXXXXX, mode 0700), made on first use and held by a lock for as long as the
// process lives, so that the clean-up of other processes leaves it and its files alone. Empty when
// the private folder cannot be had or the folder cannot be made.
QString playerTempFolder();

// Creates a new empty file named prefix + four hexadecimal digits + ".tmp" in the folder (the
// player's temporary folder when empty) and returns its full path; empty when no name could be
// created.
QString createUniqueTempFile(const QString& prefix, const QString& folder = QString());
// Creates the file exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) and returns its descriptor,
// or -1 when it exists or cannot be created.
int createExclusive(const QString& path);
// Reduces a name read from a movie to a plain file name: the part after the last slash or
// backslash; "." and ".." become empty.
QString plainFileName(const QString& name);

// The name a recorder or producer of the family holds while it runs: while it does, what lies in
// the private folder may be its own.
inline constexpr char kFamilyRunningName[] = "Zephra_Running";

// The clean-up of the exit step and of closing the player: removes this process's temporary folder
// with everything in it, and the folders of processes that no longer run (their lock is free)
// unless another program of the family runs (kFamilyRunningName). Nothing outside the private
// folder is touched.
void cleanTemporaryFiles();

} // namespace zp
