#pragma once
// The sound section writer lives beside the movie writer, which the companion tool uses too.
#include "tools/writer/sound_writer.h"
