// Writes the application icon as PNG pictures of the given sizes, for the desktop's icon theme:
//   zephra-icon-export OUTDIR SIZE...   writes OUTDIR/SIZExSIZE.png
#include "ui/app_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zephra-icon-export OUTDIR SIZE...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        const QString file = QString("%1/%2x%2.png").arg(out).arg(size);
        if (size <= 0 || !zp::applicationIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "zephra-icon-export: %s cannot be written\n", qPrintable(file));
            return 2;
        }
    }
    return 0;
}
