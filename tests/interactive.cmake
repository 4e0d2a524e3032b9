# The image, sound and interactive captions: their fields in every layout, drawing, temporary
# sound files, damaged input, the engine's arming rule, sound captions in passes.
zephra_gtest(test_caption_kinds SOURCES caption_kinds_test.cpp)
# Interactive movies in the player window, with real mouse and key events (QtTest, offscreen).
add_executable(test_interactive_window interactive_window_test.cpp)
zephra_target(test_interactive_window)
target_link_libraries(test_interactive_window PRIVATE zephra_ui zephra_fixtures Qt6::Test)
add_test(NAME interactive_window COMMAND test_interactive_window)
set_tests_properties(interactive_window PROPERTIES ENVIRONMENT "${ZEPHRA_TEST_ENV}" TIMEOUT 300)
