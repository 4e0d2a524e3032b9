// Runs a GoogleTest suite inside a Qt application (offscreen unless a platform is chosen), with
// the temporary folder and the private folder pointed at folders of the suite's own. The suite
// plays into the null sound output, and so do the players and tools it starts, unless it is built
// to hear the sound (ZEPHRA_SUITE_HEARS_SOUND): those suites use SDL's output and choose its driver.
#include "platform/audio/audio_output.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#if ZEPHRA_SUITE_HEARS_SOUND
    zp::audio::useOutput(zp::audio::OutputKind::Sdl);
#else
    if (qEnvironmentVariableIsEmpty(zp::audio::kOutputVariable)) qputenv(zp::audio::kOutputVariable, "null");
#endif
    // Whatever uses SDL's output hears nothing unless it chooses an audio driver itself.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    // Processes the suites start (players, the tool) inherit the leak checker's suppressions of
    // what desktop libraries keep for the life of a process; our own leaks stay reported.
    if (qEnvironmentVariableIsEmpty("LSAN_OPTIONS"))
        qputenv("LSAN_OPTIONS", "suppressions=" ZEPHRA_SOURCE_DIR "/tests/lsan.supp");
    QTemporaryDir scratch(QDir::tempPath() + "/zephra-test-XXXXXX");
    QDir(scratch.path()).mkpath("tmp");
    QDir(scratch.path()).mkpath("run");
    QFile::setPermissions(scratch.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("TMPDIR", QFile::encodeName(scratch.path() + "/tmp"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path() + "/run"));
    // Players that the suites start keep their settings there, never in the user's own folder.
    QDir(scratch.path()).mkpath("config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.path() + "/config"));
    QApplication app(argc, argv);
    zp::installFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
