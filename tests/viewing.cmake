# Viewing controls below the windows: play times, chapters and the caption search (on the demo
# movie), playing faster or slower, the viewer's volume and the time-stretch of the mix.
zephra_gtest(test_viewing SOURCES viewing_test.cpp LIBS zephra_playback zephra_moviewriter)
target_compile_definitions(test_viewing PRIVATE ZEPHRA_DEMO_MOVIE="${ZEPHRA_DEMO_MOVIE}")
if(TARGET zephra-demo-movie)
  add_dependencies(test_viewing zephra-demo-movie)
endif()
