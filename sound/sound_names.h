#pragma once
// The names of the WAV files of a movie's sound tracks: the temporary files that embedded tracks
// are written to, and the external files beside the movie. The rules depend on the layout of the
// sound section.
#include "movie/dispatch.h"

#include <QString>

namespace zp {

struct SoundFileNames {
    QString movieName; // the movie's file name without its folder
    QString movieStem; // the movie's full path without the extension of its file name
    QString base;      // "zpr" + movieName in the current layout, else movieName
    QString stem;      // base without its extension
    QString narrationSuffix = "_Narration.wav";
    QString backgroundSuffix = "_Background.wav";
    QString effectPrefix;  // "_" or "_Dist" in the current layout; "" or "_Dist" before
    bool numbered = false; // a taken temporary name gets "_%.3d" inserted after the stem

    // The temporary file of a track in the folder; number -1 gives the plain name.
    QString temporary(const QString& folder, const QString& tail, int number = -1) const;
    QString temporaryNarration(const QString& folder, int number = -1) const;
    QString temporaryBackground(const QString& folder, int number = -1) const;
    QString temporaryEffect(const QString& folder, int n, int number = -1) const;
    QString externalNarration() const { return movieStem + narrationSuffix; }
    QString externalBackground() const { return movieStem + backgroundSuffix; }
    QString externalEffect(int n) const;
    // "Effect%d.wav" with n, after the effect prefix.
    QString effectTail(int n) const;
};

// The names for a movie at moviePath (for a self-running movie, the program file) whose sound
// section has the layout and the three alternative-name flags (used from the 1.6 layouts on).
SoundFileNames soundFileNames(SoundLayout layout, const QString& moviePath, bool distFlag1 = false,
                              bool distFlag2 = false, bool distSoundFlag = false);

} // namespace zp
