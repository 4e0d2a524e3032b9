#pragma once
// Folders and files of the running program: the temporary folder, the per-user private folder,
// the program file.
#include <QString>

namespace zp {

// The system's temporary folder (TMPDIR or /tmp), without a trailing slash.
QString tempFolder();
// The folder with one slash at its end, for names to be appended to it.
QString withTrailingSlash(const QString& folder);
// The per-user private folder, created with mode 0700 when missing: $XDG_RUNTIME_DIR/zephra (empty
// when that cannot be made private); without XDG_RUNTIME_DIR /tmp/zephra-UID, and when another user
// made something of that name first, ~/.cache/zephra/run-HOST instead (the diagnostics say so).
// Never a symlink, never a folder of another user.
QString privateFolder();
// The full path of the running program file.
QString programFile();
// The program file's folder: the path cut before its last slash; "/" for the root; empty when the
// path holds no slash.
QString programDirectory();
QString programDirectoryOf(const QString& programPath);
// Whether the path names an existing entry that is not a folder.
bool fileExists(const QString& path);

} // namespace zp
