# Standard cursor images for drawing into movie frames; the tests write small themes with libXcursor.
zephra_gtest(test_cursors SOURCES cursors_test.cpp LIBS zephra_platform PkgConfig::XCURSOR)
