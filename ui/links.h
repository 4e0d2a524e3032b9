#pragma once
// Web pages and mail: the product's and the maker's homepages, a new mail to the maker, the logo's
// link, and the hand-over of the movie to the producer program.
//
// Addresses are handed to the desktop's default handler, and only http, https and mailto
// addresses are; anything else is refused without a word, since a movie's logo link is data of
// the movie and not to be trusted.
#include <QString>

class QWidget;

namespace zp {

class MovieDocument;

// The fixed addresses of the build.
QString productHomepageAddress();
QString makerHomepageAddress();
// The maker's mail address without "mailto:".
QString makerMailAddress();

// Whether the address is one that may be opened: a well-formed http or https address with a host,
// or a mailto address with recipients only (no query).
bool openableAddress(const QString& address);
bool isWebAddress(const QString& address); // http or https with a host

// ID_PRODUCT_HOMEPAGE, ID_MAKER_HOMEPAGE, ID_MAIL_MAKER.
bool openProductHomepage();
bool openMakerHomepage();
bool mailMaker();
// The address that a movie's logo names, from its stored text field (code page 949, like every
// text of a movie): a bare address beginning with "www." is a web address and gets "http://".
// Whether it may be opened is still decided when it is opened.
QString movieLinkAddress(const char* field, size_t size);
// Opens an address that came from a movie; false when it was refused or could not be opened.
bool openMovieLink(const QString& address);

// The producer program "zephra": looked for in the player's own folder, then in the folders of
// PATH (absolute ones only), never in the current folder. Empty when none is found.
QString findProducer();
// Starts the producer with the movie path as its one argument; whether it started.
bool launchProducer(const QString& moviePath);

// ID_EDIT_MOVIE: ignored unless a movie is loaded, playback is idle and the document has a path.
// Hands the movie to the producer and posts the player window's close; when the producer cannot be
// started, says so (string 32794, caption "Zephra Player", error icon) and the player stays. True
// when the producer was started.
bool editMovie(MovieDocument& document, QWidget* playerWindow);

} // namespace zp
