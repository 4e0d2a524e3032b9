# The drawing layer and the bitmap utilities; fixtures under tests/data/gdi (made with ImageMagick).
zephra_gtest(test_gdi SOURCES gdi_test.cpp LIBS zephra_movie)
