# The image, sound and interactive captions: their fields in every layout, drawing, temporary
# sound files, damaged input, the engine's arming rule, sound captions in passes.
zephra_gtest(test_caption_kinds SOURCES caption_kinds_test.cpp LIBS zephra_playback zephra_fixtures)
# Interactive movies in the player window, with real mouse and key events (QtTest, offscreen).
add_executable(test_interactive_window interactive_window_test.cpp)
zephra_target(test_interactive_window)
target_link_libraries(test_interactive_window PRIVATE zephra_ui zephra_fixtures zephra_test_headers Qt6::Test)
add_test(NAME interactive_window COMMAND test_interactive_window)
set_tests_properties(interactive_window PROPERTIES ENVIRONMENT "${ZEPHRA_SOUND_TEST_ENV}" TIMEOUT 300)
# The demo's exercise on a real X server (Xvfb), driven by xdotool.
zephra_gtest(test_interactive_e2e SOURCES interactive_e2e_test.cpp LIBS zephra_platform)
target_compile_definitions(test_interactive_e2e PRIVATE ZEPHRA_PLAYER_PATH="$<TARGET_FILE:zephra-player>"
  ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>" ZEPHRA_DEMO_SCRIPT="${ZEPHRA_DEMO_SCRIPT}")
add_dependencies(test_interactive_e2e zephra-player zephra-movie)
if(TARGET zephra-demo-movie)
  add_dependencies(test_interactive_e2e zephra-demo-movie)
endif()
# Virtual-key codes and modifier flags of Qt's key and mouse events.
zephra_gtest(test_key_codes SOURCES key_codes_test.cpp LIBS zephra_ui)
