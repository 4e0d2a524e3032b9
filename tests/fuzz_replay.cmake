# The fuzz targets built without libFuzzer, each replaying the inputs named on its command line,
# and the suite that runs them.
set(ZEPHRA_REPLAYED fuzz_caption_section fuzz_container fuzz_frame_track fuzz_gsm_block fuzz_image_caption
  fuzz_packed_bitmap fuzz_sound_section fuzz_wave_reader)
# The layer each target reads with (as in fuzz/*.cmake).
set(ZEPHRA_REPLAY_LIBS_fuzz_caption_section zephra_playback)
set(ZEPHRA_REPLAY_LIBS_fuzz_container zephra_playback)
set(ZEPHRA_REPLAY_LIBS_fuzz_image_caption zephra_playback zephra_fixtures)
set(ZEPHRA_REPLAY_LIBS_fuzz_frame_track zephra_movie)
set(ZEPHRA_REPLAY_LIBS_fuzz_packed_bitmap zephra_movie)
set(ZEPHRA_REPLAY_LIBS_fuzz_sound_section zephra_sound)
set(ZEPHRA_REPLAY_LIBS_fuzz_wave_reader zephra_sound)
set(ZEPHRA_REPLAY_LIBS_fuzz_gsm_block zephra_sound)
if(NOT TARGET zephra_fuzz_headers)
  add_library(zephra_fuzz_headers INTERFACE)
  zephra_include_root(zephra_fuzz_headers fuzz/fuzz_support.h fuzz/caption_exercise.h)
endif()
# The starting inputs of the fuzz targets (fuzz/make_fuzz_seeds.cpp), made with the writers around
# media from the real tools.
add_executable(make_fuzz_seeds ${PROJECT_SOURCE_DIR}/fuzz/make_fuzz_seeds.cpp)
zephra_target(make_fuzz_seeds)
target_link_libraries(make_fuzz_seeds PRIVATE zephra_fixtures zephra_moviewriter zephra_sound Qt6::Gui)
set(ZEPHRA_REPLAY_PROGRAMS)
foreach(target ${ZEPHRA_REPLAYED})
  add_executable(replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/${target}.cpp support/fuzz_replay_main.cpp)
  zephra_target(replay_${target})
  target_link_libraries(replay_${target} PRIVATE ${ZEPHRA_REPLAY_LIBS_${target}} zephra_fuzz_headers)
  list(APPEND ZEPHRA_REPLAY_PROGRAMS "$<TARGET_FILE:replay_${target}>")
endforeach()
zephra_gtest(test_fuzz_replay SOURCES fuzz_replay_test.cpp LIBS zephra_fixtures)
list(JOIN ZEPHRA_REPLAY_PROGRAMS "," ZEPHRA_REPLAY_LIST)
target_compile_definitions(test_fuzz_replay PRIVATE ZEPHRA_REPLAY_PROGRAMS="${ZEPHRA_REPLAY_LIST}"
  ZEPHRA_SEED_MAKER="$<TARGET_FILE:make_fuzz_seeds>")
foreach(target ${ZEPHRA_REPLAYED})
  add_dependencies(test_fuzz_replay replay_${target})
endforeach()
add_dependencies(test_fuzz_replay make_fuzz_seeds)
