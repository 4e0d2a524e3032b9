zephra_bench(bench_gdi bench_gdi.cpp)
target_link_libraries(bench_gdi PRIVATE zephra_platform)
