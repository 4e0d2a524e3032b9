# The caption section in its five layouts, and what the engine and the drawing run on the captions read.
zephra_fuzzer(fuzz_caption_section SOURCES fuzz_caption_section.cpp LIBS zephra_playback)
