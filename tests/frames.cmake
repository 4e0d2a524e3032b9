zephra_gtest(test_frames SOURCES frame_track_test.cpp frame_mapping_test.cpp LIBS zephra_playback zephra_moviewriter)
target_compile_definitions(test_frames PRIVATE ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>")
add_dependencies(test_frames zephra-movie)
