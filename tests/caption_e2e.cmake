# Captions of every kind in a self-running movie on a real X server (Xvfb).
zephra_gtest(test_caption_e2e SOURCES caption_e2e_test.cpp LIBS zephra_platform)
target_compile_definitions(test_caption_e2e PRIVATE ZEPHRA_PLAYER_PATH="$<TARGET_FILE:zephra-player>"
  ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>")
add_dependencies(test_caption_e2e zephra-player zephra-movie)
