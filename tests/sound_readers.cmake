# The WAV file reader and the GSM sound blocks.
zephra_gtest(test_sound_readers SOURCES wave_reader_test.cpp gsm_block_test.cpp LIBS zephra_sound zephra_moviewriter)
