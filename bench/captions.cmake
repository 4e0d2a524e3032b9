# Caption drawing: first and later Draws of a titled box, and 20 captions due on a frame.
zephra_bench(bench_captions captions_bench.cpp)
target_link_libraries(bench_captions PRIVATE zephra_playback)
