#pragma once
// What the captions say, as a viewer reads it: the stored texts decoded (code page 949), and the
// titles that captions give the chapters of a movie. Shared by the export's subtitles and chapters
// and the player's chapter list and caption search.
#include <QByteArray>
#include <QString>

namespace zp {

class Caption;

// A caption text as shown: code page 949 decoded, line ends made LF, lines trimmed, empty lines
// dropped.
QString captionText(const QByteArray& stored);

// The text a caption says on screen: a titled box its title and text, the others their text;
// empty for sound captions and interactive areas, whose texts are not shown.
QString captionSays(const Caption& c);

// The chapter title a caption gives: a titled box its title (its text's first line when it has no
// title), a text or balloon box its first line; empty for the other kinds.
QString chapterTitleOf(const Caption& c);

// The first line of a text.
QString firstLine(const QString& text);

} // namespace zp
