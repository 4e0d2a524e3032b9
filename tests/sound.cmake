# The sound output with its audio clock, and the sound tracks with the sound section. The suites
# hear the output through SDL's disk driver (or the dummy one) and make their media with sox,
# espeak-ng and toast.
zephra_gtest(test_sound_output HEARS_SOUND SOURCES sound_output_test.cpp LIBS zephra_sound zephra_moviewriter)
zephra_gtest(test_sound_tracks HEARS_SOUND SOURCES sound_tracks_test.cpp LIBS zephra_sound zephra_fixtures)
