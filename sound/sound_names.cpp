#include "sound/sound_names.h"

#include "platform/paths.h"
#include "platform/tempfiles.h"

#include <QDir>
#include <QFile>

namespace zp {

namespace {

// The text before the last "." of a file name; all of it when there is none.
QString withoutExtension(const QString& name) {
    qsizetype dot = name.lastIndexOf('.');
    return dot >= 0 ? name.left(dot) : name;
}

QString numberText(int number) {
    return number < 0 ? QString() : QString::asprintf("_%.3d", number);
}

} // namespace

QString SoundFileNames::temporary(const QString& folder, const QString& tail, int number) const {
    QString dir = folder;
    if (!dir.endsWith('/')) dir += '/';
    // The stem comes from a file name, so it names no folder; tails are our own.
    return dir + plainFileName(stem + numberText(number) + tail);
}

QString SoundFileNames::temporaryNarration(const QString& folder, int number) const {
    return temporary(folder, narrationSuffix, number);
}

QString SoundFileNames::temporaryBackground(const QString& folder, int number) const {
    return temporary(folder, backgroundSuffix, number);
}

QString SoundFileNames::temporaryEffect(const QString& folder, int n, int number) const {
    return temporary(folder, effectTail(n), number);
}

QString SoundFileNames::effectTail(int n) const {
    return effectPrefix + QString::asprintf("Effect%d.wav", n);
}

QString SoundFileNames::externalEffect(int n) const {
    return movieStem + effectTail(n);
}

SoundFileNames soundFileNames(SoundLayout layout, const QString& moviePath, bool distFlag1, bool distFlag2,
                              bool distSoundFlag) {
    SoundFileNames names;
    names.movieName = plainFileName(moviePath);
    // The extension is looked for in the file name only: a "." in a folder name is not one.
    QString folderPart = moviePath.left(moviePath.size() - plainFileName(moviePath).size());
    names.movieStem = folderPart + withoutExtension(names.movieName);

    bool current = layout == SoundLayout::V30;
    if (current)
        names.base = names.movieName.startsWith("zpr") ? names.movieName : "zpr" + names.movieName;
    else
        names.base = names.movieName;
    names.stem = withoutExtension(names.base);
    names.numbered = current;
    names.effectPrefix = current ? "_" : "";

    bool altNames = (layout == SoundLayout::V30 || layout == SoundLayout::V16To30) && distFlag1 && distFlag2;
    if (altNames) {
        names.narrationSuffix = distSoundFlag ? "_DistSound.wav" : "_DistNarration.wav";
        names.backgroundSuffix = "_DistBackground.wav";
        names.effectPrefix = "_Dist";
    }
    return names;
}

} // namespace zp
