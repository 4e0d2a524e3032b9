# The player as a desktop program: windows under a window manager on a real X server (Xvfb).
zephra_gtest(test_desktop_e2e SOURCES desktop_e2e_test.cpp)
target_compile_definitions(test_desktop_e2e PRIVATE ZEPHRA_PLAYER_PATH="$<TARGET_FILE:zephra-player>"
  ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>")
add_dependencies(test_desktop_e2e zephra-player zephra-movie)
