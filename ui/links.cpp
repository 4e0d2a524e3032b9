/*
 * Turns addresses and the producer program into desktop actions. The fixed addresses and a movie's
 * link go through open, which passes on just what checkedUrl accepts, so the rules for schemes,
 * hosts and recipients sit in one place and the functions that merely ask about an address answer
 * by the same rules. editMovie checks the document, has the producer found and started, and then
 * either closes the player or reports the failure.
 */
#include "ui/links.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "playback/movie_document.h"
#include "ui/link_settings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QUrl>
#include <QWidget>

namespace zp {

namespace {

constexpr int IDS_PRODUCER_NOT_FOUND = 32794;
const char* const kProducerName = "zephra";

// The address as a URL that may be opened; invalid when it may not.
QUrl checkedUrl(const QString& address) {
    QString text = address.trimmed();
    if (text.isEmpty()) return {};
    // The ends are trimmed by now; a control character inside refuses the address before the
    // tolerant parser sees it.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c == QChar(0x7F)) return {};
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) return {};
    QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        if (url.host().isEmpty()) return {};
    } else if (scheme == "mailto") {
        // Recipients only: a query could ask the mail program for headers or attachments.
        if (url.path().isEmpty() || url.hasQuery() || url.hasFragment()) return {};
    } else {
        return {};
    }
    return url;
}

bool open(const QString& address) {
    QUrl url = checkedUrl(address);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

// Folders commonly carry the execute permission as well, so isFile is needed to rule them out.
bool isExecutableFile(const QString& path) {
    QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString productHomepageAddress() {
    return QString::fromUtf8(link_settings::kProductHomepage);
}
QString makerHomepageAddress() {
    return QString::fromUtf8(link_settings::kMakerHomepage);
}

QString makerMailAddress() {
    QString mail = QString::fromUtf8(link_settings::kMakerMail).trimmed();
    // Dropping the 7 characters of "mailto:" lets mailMaker prepend it without doubling it.
    if (mail.startsWith("mailto:", Qt::CaseInsensitive)) mail = mail.mid(7);
    return mail;
}

bool openableAddress(const QString& address) {
    return checkedUrl(address).isValid();
}

bool isWebAddress(const QString& address) {
    QUrl url = checkedUrl(address);
    return url.isValid() && url.scheme().toLower() != "mailto";
}

bool openProductHomepage() {
    return open(productHomepageAddress());
}
bool openMakerHomepage() {
    return open(makerHomepageAddress());
}
bool mailMaker() {
    // With an empty address just "mailto:" remains, whose empty path checkedUrl refuses.
    return open("mailto:" + makerMailAddress());
}
QString movieLinkAddress(const char* field, size_t size) {
    QString address = fromCp949(field, size).trimmed();
    if (address.startsWith("www.", Qt::CaseInsensitive)) address.prepend("http://");
    return address;
}

bool openMovieLink(const QString& address) {
    return open(address);
}

QString findProducer() {
    QString own = programDirectory();
    if (!own.isEmpty()) {
        QString candidate = QDir(own).filePath(kProducerName);
        if (isExecutableFile(candidate)) return candidate;
    }
    const QStringList folders = qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        // A relative entry ("." among them) would be the current folder or below it.
        if (!QDir::isAbsolutePath(folder)) continue;
        QString candidate = QDir(folder).filePath(kProducerName);
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

bool launchProducer(const QString& moviePath) {
    if (moviePath.isEmpty()) return false;
    QString program = findProducer();
    if (program.isEmpty()) return false;
    // No shell splits the arguments, so a path with blanks arrives whole; the detached producer
    // can outlive the player.
    return QProcess::startDetached(program, {moviePath});
}

bool editMovie(MovieDocument& document, QWidget* playerWindow) {
    if (document.frameTrack.frameCount() <= 0 || document.playbackState() != 0 || document.path.isEmpty())
        return false;
    if (launchProducer(document.path)) {
        // Queued, so the close runs from the event loop after this function has returned to its
        // caller.
        if (playerWindow) QMetaObject::invokeMethod(playerWindow, &QWidget::close, Qt::QueuedConnection);
        return true;
    }
    showMessage(MessageOwner::Main, MB_ICONERROR, "Zephra Player", loadText(IDS_PRODUCER_NOT_FOUND));
    return false;
}

} // namespace zp
