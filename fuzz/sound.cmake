# The sound section of every layout, loaded into the sound tracks on the null sound output.
zephra_fuzzer(fuzz_sound_section SOURCES fuzz_sound_section.cpp LIBS zephra_sound)
