# The caption section in its five layouts, and what the engine and the drawing run on the captions read.
zephra_fuzzer(fuzz_caption_section SOURCES fuzz_caption_section.cpp LIBS zephra_playback)
# The pictures of image captions, in a section the caption writer makes around them.
zephra_fuzzer(fuzz_image_caption SOURCES fuzz_image_caption.cpp LIBS zephra_playback zephra_fixtures)
