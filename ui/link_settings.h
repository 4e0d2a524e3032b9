#pragma once
// The player's three fixed addresses, set when the player is built (ZEPHRA_HOMEPAGE_URL,
// ZEPHRA_MAKER_URL and ZEPHRA_MAIL_ADDRESS of the build's cache). Only links.cpp reads them.
#if !defined(ZEPHRA_HOMEPAGE_URL) || !defined(ZEPHRA_MAKER_URL) || !defined(ZEPHRA_MAIL_ADDRESS)
#error "the build gives the player's addresses as compile definitions"
#endif

namespace zp::link_settings {

inline constexpr const char* kProductHomepage = ZEPHRA_HOMEPAGE_URL;
inline constexpr const char* kMakerHomepage = ZEPHRA_MAKER_URL;
// The maker's mail address, with or without a leading "mailto:".
inline constexpr const char* kMakerMail = ZEPHRA_MAIL_ADDRESS;

} // namespace zp::link_settings
