# The stored records: every description pinned to its offsets.
zephra_gtest(test_records SOURCES records_test.cpp LIBS zephra_captions zephra_sound)
