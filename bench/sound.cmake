# The sound output: mixer time per second of audio, memory of a one-hour narration.
zephra_bench(bench_sound sound_bench.cpp)
target_link_libraries(bench_sound PRIVATE zephra_sound zephra_fixtures)
