# A self-running movie on a real X server (Xvfb).
zephra_gtest(test_e2e SOURCES e2e_test.cpp LIBS zephra_moviewriter)
target_compile_definitions(test_e2e PRIVATE ZEPHRA_PLAYER_PATH="$<TARGET_FILE:zephra-player>"
  ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>")
add_dependencies(test_e2e zephra-player zephra-movie)
