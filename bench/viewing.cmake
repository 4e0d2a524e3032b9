zephra_bench(bench_zoom zoom_bench.cpp)
target_link_libraries(bench_zoom PRIVATE zephra_ui)
