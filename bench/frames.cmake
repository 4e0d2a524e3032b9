add_library(zephra_bench_support STATIC bench_support.cpp)
zephra_target(zephra_bench_support)
zephra_include_root(zephra_bench_support bench/bench_support.h)
target_link_libraries(zephra_bench_support PUBLIC zephra_moviewriter)
target_compile_definitions(zephra_bench_support PRIVATE
  ZEPHRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZEPHRA_BINARY_DIR="${PROJECT_BINARY_DIR}")

zephra_bench(bench_frame_decode frame_decode_bench.cpp)
target_link_libraries(bench_frame_decode PRIVATE zephra_bench_support zephra_playback)

zephra_bench(bench_track track_bench.cpp)
target_link_libraries(bench_track PRIVATE zephra_bench_support zephra_playback ZLIB::ZLIB)
target_compile_definitions(bench_track PRIVATE ZEPHRA_BENCH_BINARY_DIR="${PROJECT_BINARY_DIR}")
