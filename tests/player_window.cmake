# The player window and the movie window, driven by QtTest on the offscreen platform.
add_executable(test_player_window player_window_test.cpp)
zephra_target(test_player_window)
target_link_libraries(test_player_window PRIVATE zephra_ui zephra_moviewriter zephra_test_headers Qt6::Test)
add_test(NAME player_window COMMAND test_player_window)
set_tests_properties(player_window PROPERTIES ENVIRONMENT "${ZEPHRA_TEST_ENV}" TIMEOUT 300)
