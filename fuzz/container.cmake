zephra_fuzzer(fuzz_container SOURCES fuzz_container.cpp LIBS zephra_playback)
