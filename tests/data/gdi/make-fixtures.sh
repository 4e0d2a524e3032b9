#!/usr/bin/env bash
# Remakes the bitmap fixtures of tests/gdi_test.cpp with ImageMagick: one 13 x 7 picture (odd
# width, so rows carry padding) of 90 colours with two magenta pixels at (3, 2) and (4, 2), written
# at each bit count the tests read.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 13x7 xc: -channel R -fx 'i/(w-1)' -channel G -fx 'j/(h-1)' -channel B -fx '1-(i+j)/(w+h-2)' \
  +channel -fill '#ff00ff' -draw 'point 3,2' -draw 'point 4,2' -depth 8 source.png
convert source.png -monochrome BMP3:mono1.bmp
convert source.png -colors 12 -type Palette -compress None BMP3:pal4.bmp
convert source.png -type Palette -compress None BMP3:pal8.bmp
convert source.png -type Palette -compress RLE BMP3:pal8-rle8.bmp
convert source.png -type TrueColor -define bmp:subtype=RGB555 BMP:rgb555-v5-bitfields.bmp
convert source.png -type TrueColor -define bmp:subtype=RGB565 BMP:rgb565-v5-bitfields.bmp
convert source.png -type TrueColor BMP3:rgb24.bmp
convert source.png -alpha on -define bmp3:alpha=true BMP3:rgb32.bmp
convert source.png -alpha on -type TrueColorAlpha BMP:rgb32-v5-bitfields.bmp
