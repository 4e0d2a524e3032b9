# Drawing the captions: render, blits, zoom, the kinds' figures, the engine's caption calls, a pass
# of the player, and the captions of movie scripts.
zephra_gtest(test_caption_drawing SOURCES caption_drawing_test.cpp LIBS zephra_tools zephra_playback zephra_fixtures)
