#pragma once
// Logical palettes. Displays here are true-colour: no device is palette-based, so a palette is only
// ever carried along (from a colour table to a packed copy's colour table); selecting or realizing
// one changes no pixel.
#include <QRgb>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp::gdi {

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
    bool operator==(const PaletteEntry&) const = default;
};

class Palette {
public:
    static constexpr uint16_t kVersion = 0x300;
    static constexpr size_t kMaxEntries = 256;

    Palette() = default;
    // A palette of the colours (red, green and blue of each; no flags), at most kMaxEntries.
    static Palette fromColors(const QRgb* colors, size_t count);

    bool isNull() const { return m_entries.empty(); }
    uint16_t version() const { return m_version; }
    const std::vector<PaletteEntry>& entries() const { return m_entries; }
    size_t size() const { return m_entries.size(); }
    QRgb color(size_t i) const {
        const PaletteEntry& e = m_entries[i];
        return qRgb(e.red, e.green, e.blue);
    }

private:
    uint16_t m_version = kVersion;
    std::vector<PaletteEntry> m_entries;
};

} // namespace zp::gdi
