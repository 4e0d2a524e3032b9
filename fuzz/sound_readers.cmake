# The WAV file reader and the GSM sound blocks.
zephra_fuzzer(fuzz_wave_reader fuzz_wave_reader.cpp)
zephra_fuzzer(fuzz_gsm_block fuzz_gsm_block.cpp)
