# The sound section of every layout, loaded into the sound tracks on the null sound output.
zephra_fuzzer(fuzz_sound_section fuzz_sound_section.cpp)
