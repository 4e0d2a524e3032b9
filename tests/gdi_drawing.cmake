# Regions, shapes, fonts and text of the drawing layer.
zephra_gtest(test_gdi_drawing SOURCES gdi_regions_test.cpp gdi_shapes_test.cpp gdi_text_test.cpp LIBS zephra_captions)
