#pragma once
// Files of the temporary folder. Every file the player writes there is created exclusively and
// never through a symlink, so a file that is not ours is never truncated.
#include <QString>

namespace zp {

// Creates a new empty file named prefix + four hexadecimal digits + ".tmp" in the folder (the
// temporary folder when empty) and returns its full path; empty when no name could be created.
QString createUniqueTempFile(const QString& prefix, const QString& folder = QString());
// Creates the file exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) and returns its descriptor,
// or -1 when it exists or cannot be created.
int createExclusive(const QString& path);
// Reduces a name read from a movie to a plain file name: the part after the last slash or
// backslash; "." and ".." become empty.
QString plainFileName(const QString& name);

// Deletes every "zpr*.tmp" file of the temporary folder, and the sound tracks' "zpr*.wav" files; a
// file that cannot be deleted stays.
void cleanTemporaryFiles();
// Deletes every "zpr*.wav" file of the temporary folder.
void cleanTemporaryWavFiles();
// The clean-up of the exit step and of closing the player: skipped while another program of the
// family runs (it may own such files).
void cleanTemporaryFilesUnlessFamilyRuns();

} // namespace zp
