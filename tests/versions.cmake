zephra_gtest(test_versions SOURCES versions_test.cpp LIBS zephra_playback zephra_fixtures)
target_compile_definitions(test_versions PRIVATE ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>")
add_dependencies(test_versions zephra-movie)
