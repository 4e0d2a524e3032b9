# The null sound output the suites play into: no device, no thread, cursors moved by the caller.
zephra_gtest(test_audio_output SOURCES audio_output_test.cpp LIBS zephra_platform PkgConfig::SDL2)
