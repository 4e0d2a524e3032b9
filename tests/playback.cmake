zephra_gtest(test_playback SOURCES playback_test.cpp)
