# Viewing controls below the windows: play times, chapters and the caption search (on the demo
# movie), playing faster or slower, the viewer's volume and the time-stretch of the mix.
zephra_gtest(test_viewing SOURCES viewing_test.cpp LIBS zephra_playback zephra_moviewriter)
target_compile_definitions(test_viewing PRIVATE ZEPHRA_DEMO_MOVIE="${ZEPHRA_DEMO_MOVIE}")
if(TARGET zephra-demo-movie)
  add_dependencies(test_viewing zephra-demo-movie)
endif()
# The viewing controls in the player window, with real key and mouse events (QtTest, offscreen).
add_executable(test_viewing_window viewing_window_test.cpp)
zephra_target(test_viewing_window)
target_link_libraries(test_viewing_window PRIVATE zephra_ui zephra_fixtures zephra_test_headers Qt6::Test)
set(demo_program "")
if(TARGET zephra-demo-movie)
  set(demo_program ${PROJECT_BINARY_DIR}/demo/zephra-demo)
  add_dependencies(test_viewing_window zephra-demo-movie)
endif()
target_compile_definitions(test_viewing_window PRIVATE ZEPHRA_DEMO_PROGRAM="${demo_program}")
add_test(NAME viewing_window COMMAND test_viewing_window)
set_tests_properties(viewing_window PROPERTIES ENVIRONMENT "${ZEPHRA_TEST_ENV}" TIMEOUT 300)
# The demo's exercise in a zoomed movie window on a real X server (Xvfb), driven by xdotool.
zephra_gtest(test_viewing_e2e SOURCES viewing_e2e_test.cpp LIBS zephra_ui)
target_compile_definitions(test_viewing_e2e PRIVATE ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>"
  ZEPHRA_DEMO_SCRIPT="${ZEPHRA_DEMO_SCRIPT}")
add_dependencies(test_viewing_e2e zephra-player zephra-movie)
if(TARGET zephra-demo-movie)
  add_dependencies(test_viewing_e2e zephra-demo-movie)
endif()
