# The player as a desktop program: windows under a window manager on a real X server (Xvfb).
zephra_gtest(test_desktop_e2e SOURCES desktop_e2e_test.cpp LIBS zephra_moviewriter)
target_compile_definitions(test_desktop_e2e PRIVATE ZEPHRA_PLAYER_PATH="$<TARGET_FILE:zephra-player>"
  ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>" ZEPHRA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(test_desktop_e2e zephra-player zephra-movie)
# The companion tool's desktop side: logo texts, the stripped player of bundles, --help, --version.
zephra_gtest(test_companion SOURCES companion_test.cpp LIBS zephra_tools zephra_playback)
target_compile_definitions(test_companion PRIVATE ZEPHRA_PLAYER_PATH="$<TARGET_FILE:zephra-player>"
  ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>" ZEPHRA_VERSION="${PROJECT_VERSION}")
add_dependencies(test_companion zephra-player zephra-movie)
