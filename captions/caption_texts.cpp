/*
 * Decodes stored caption bytes into clean display lines and picks from them what a viewer reads or
 * what names a chapter. captionText does the cleaning for both choosers, and firstLine cuts its
 * result down to a title. The choice rests on m_type alone: type 6 is cast to TitledBoxCaption
 * unchecked, so only an object of that class may carry it.
 */
#include "captions/caption_texts.h"

#include "captions/caption.h"
#include "captions/titled_box_caption.h"
#include "platform/codepage.h"

#include <QStringList>

namespace zp {

namespace {
constexpr int32_t kTitledBoxType = 6;
constexpr int32_t kSoundType = 11;
constexpr int32_t kInteractiveType = 12;
} // namespace

QString captionText(const QByteArray& stored) {
    QString text = fromCp949(std::string_view(stored.constData(), size_t(stored.size())));
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QStringList lines;
    for (const QString& line : text.split('\n')) {
        QString t = line.trimmed();
        // Blank lines vanish here, so " A\r\n\r\nB " comes out as "A\nB".
        if (!t.isEmpty()) lines << t;
    }
    return lines.join('\n');
}

QString firstLine(const QString& text) {
    qsizetype n = text.indexOf('\n');
    return n < 0 ? text : text.left(n);
}

QString captionSays(const Caption& c) {
    if (c.m_type == kInteractiveType || c.m_type == kSoundType) return QString();
    QString body = captionText(c.m_text);
    if (c.m_type == kTitledBoxType) {
        QString title = captionText(static_cast<const TitledBoxCaption&>(c).m_title);
        if (!title.isEmpty()) return body.isEmpty() ? title : title + '\n' + body;
    }
    return body;
}

QString chapterTitleOf(const Caption& c) {
    if (c.m_type == kTitledBoxType) {
        QString title = captionText(static_cast<const TitledBoxCaption&>(c).m_title);
        return title.isEmpty() ? firstLine(captionText(c.m_text)) : firstLine(title);
    }
    // Type 6 has returned above, so the range stands for 3, 4, 5, 7, 8 and 9.
    if (c.m_type >= 3 && c.m_type <= 9) return firstLine(captionText(c.m_text));
    return QString();
}

} // namespace zp
