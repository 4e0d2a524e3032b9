# Export to video files, end to end through the companion tool; the files are read back with
# ffmpeg's libraries and ffprobe.
zephra_gtest(test_export SOURCES export_test.cpp LIBS zephra_export zephra_fixtures)
target_compile_definitions(test_export PRIVATE ZEPHRA_MOVIE_TOOL="$<TARGET_FILE:zephra-movie>"
  ZEPHRA_DEMO_SCRIPT="${ZEPHRA_DEMO_SCRIPT}")
add_dependencies(test_export zephra-movie)
if(TARGET zephra-demo-movie)
  add_dependencies(test_export zephra-demo-movie)
endif()
