# The caption object model, the kinds 0 to 9 and the caption layer.
zephra_gtest(test_captions SOURCES caption_model_test.cpp caption_layer_test.cpp LIBS zephra_playback zephra_fixtures)
