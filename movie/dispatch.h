#pragma once
// Which reader reads each section of a movie of a given format version.

namespace zp {

enum class CaptionReader { None, Load, LoadFromLinkFlag, LoadFromImageFlag, LoadFromCount, LoadOldest };

enum class SoundLayout { None, V30, Below095, V095To14, V15To155, V16To30 };

enum class FrameLayout { None, Below095, V095, V10, V11, V12, V125, V13, V14, V15, V155To16, V17To18, V30 };

struct SectionReaders {
    bool refused = false; // newer than this program
    CaptionReader captions = CaptionReader::None;
    SoundLayout sound = SoundLayout::None;
    bool soundFailureEndsLoad = false;
    FrameLayout frames = FrameLayout::None;
    bool background = false;
};

// The first row of the table that matches the version.
SectionReaders readersForVersion(double version);

} // namespace zp
