# The WAV file reader and the GSM sound blocks.
zephra_fuzzer(fuzz_wave_reader SOURCES fuzz_wave_reader.cpp LIBS zephra_sound)
zephra_fuzzer(fuzz_gsm_block SOURCES fuzz_gsm_block.cpp LIBS zephra_sound)
