zephra_bench(bench_gdi bench_gdi.cpp)
