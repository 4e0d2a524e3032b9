/*
 * Fills Qt's process-wide font substitution table for Windows face names and supplies a default
 * interface font name that falls back to the same Korean font.
 */
#include "platform/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

namespace zp {

void installFontSubstitutions() {
    static bool done = false;
    if (done) return;
    done = true;
    const QString gothic = "NanumGothic", myeongjo = "NanumMyeongjo";
    // Each face is entered under its Hangul and its Latin name, and the substitute in two
    // spellings, since lookup goes by family name.
    for (const char* face : {"굴림", "굴림체", "돋움", "돋움체", "Gulim", "GulimChe", "Dotum", "DotumChe"})
        QFont::insertSubstitutions(QString::fromUtf8(face), {gothic, "Nanum Gothic"});
    for (const char* face :
         {"바탕", "바탕체", "궁서", "궁서체", "Batang", "BatangChe", "Gungsuh", "GungsuhChe"})
        QFont::insertSubstitutions(QString::fromUtf8(face), {myeongjo, "Nanum Myeongjo"});
    for (const char* face : {"Arial", "Tahoma", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2"})
        QFont::insertSubstitutions(face, {"Liberation Sans"});
    QFont::insertSubstitutions("Times New Roman", {"Liberation Serif"});
    QFont::insertSubstitutions("Courier New", {"Liberation Mono"});
}

QString defaultGuiFontName() {
    // The font database needs a QGuiApplication, so without one the query is skipped and the fixed
    // name returned.
    if (qGuiApp) {
        QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        if (!family.isEmpty()) return family;
    }
    // The face the Korean user-interface faces are resolved to (installFontSubstitutions).
    return QStringLiteral("NanumGothic");
}

} // namespace zp
