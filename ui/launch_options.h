#pragma once
// The options of a run, read once from the command line.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace zp {

struct LaunchOptions {
    QString moviePath;
    int quitAtEnd = 0;
    int repeatForever = 0;
    int minimizeBar = 0;
    int recordedPosition = 0;
    int noCaption = 0;
    int topMost = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t viewX = -1;
    int32_t viewY = -1;
    int32_t barX = -1;
    int32_t barY = -1;
};

// Reads the words after the program name into options (reset to the defaults first). Switches
// begin with "/" and are case-insensitive; a word naming an existing file that is not a folder
// becomes moviePath, as given.
void parseLaunchOptions(const QStringList& arguments, LaunchOptions& options);

// The process-wide record, filled once at start-up.
LaunchOptions& launchOptions();

} // namespace zp
