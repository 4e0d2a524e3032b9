# The fuzz targets built without libFuzzer, each replaying the inputs named on its command line,
# and the suite that runs them.
set(ZEPHRA_REPLAYED fuzz_caption_section fuzz_container fuzz_frame_track fuzz_gsm_block fuzz_packed_bitmap
  fuzz_sound_section fuzz_wave_reader)
set(ZEPHRA_REPLAY_PROGRAMS)
foreach(target ${ZEPHRA_REPLAYED})
  add_executable(replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/${target}.cpp support/fuzz_replay_main.cpp)
  zephra_target(replay_${target})
  target_link_libraries(replay_${target} PRIVATE zephra_core)
  list(APPEND ZEPHRA_REPLAY_PROGRAMS "$<TARGET_FILE:replay_${target}>")
endforeach()
zephra_gtest(test_fuzz_replay SOURCES fuzz_replay_test.cpp)
list(JOIN ZEPHRA_REPLAY_PROGRAMS "," ZEPHRA_REPLAY_LIST)
target_compile_definitions(test_fuzz_replay PRIVATE ZEPHRA_REPLAY_PROGRAMS="${ZEPHRA_REPLAY_LIST}")
foreach(target ${ZEPHRA_REPLAYED})
  add_dependencies(test_fuzz_replay replay_${target})
endforeach()
