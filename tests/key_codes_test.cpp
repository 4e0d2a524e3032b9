// The virtual-key codes and modifier flags of Qt's key events, as movies store them.
#include "ui/key_codes.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace zp;

// Runs hand-made Qt input through two translations: a table of key and modifier pairs through
// virtualKeyOf, and sets of modifiers through windowsModifiers. The key events are passed straight
// to the function, so no window or event loop takes part.
TEST(KeyCodes, KeysMapToTheCodesMoviesStore) {
    struct Row {
        int key;
        // Part of the lookup: Key_Asterisk gives '8' with Shift but 0x6A with the keypad flag.
        Qt::KeyboardModifiers modifiers;
        // 0 means the key has no code, as in the last two rows.
        int code;
    } rows[] = {
        {Qt::Key_A, {}, 'A'},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_K, Qt::AltModifier, 'K'},
        {Qt::Key_0, {}, '0'},
        {Qt::Key_9, {}, '9'},
        // Shifted digits report their symbols.
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
        {Qt::Key_At, Qt::ShiftModifier, '2'},
        {Qt::Key_ParenRight, Qt::ShiftModifier, '0'},
        {Qt::Key_Asterisk, Qt::ShiftModifier, '8'},
        // The keypad has codes of its own.
        {Qt::Key_5, Qt::KeypadModifier, 0x65},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A},
        {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_F1, {}, 0x70},
        {Qt::Key_F12, {}, 0x7B},
        {Qt::Key_Space, {}, 0x20},
        {Qt::Key_Return, {}, 0x0D},
        {Qt::Key_Escape, {}, 0x1B},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0x09},
        {Qt::Key_Left, {}, 0x25},
        {Qt::Key_Down, {}, 0x28},
        {Qt::Key_Delete, {}, 0x2E},
        {Qt::Key_Plus, Qt::ShiftModifier, 0xBB},
        {Qt::Key_Question, Qt::ShiftModifier, 0xBF},
        {Qt::Key_Hangul, {}, 0x15},
        {Qt::Key_unknown, {}, 0},
        {Qt::Key_MediaPlay, {}, 0},
    };
    for (const Row& row : rows) {
        // This constructor leaves the native key codes at 0, so the result has to come from the Qt
        // key and modifiers.
        QKeyEvent e(QEvent::KeyPress, row.key, row.modifiers);
        // std::hex stays in force, so the modifiers print in hex too: Shift shows as 2000000.
        EXPECT_EQ(virtualKeyOf(&e), row.code) << std::hex << row.key << " with " << int(row.modifiers);
    }
}

TEST(KeyCodes, ModifierFlagsOfMouseMessages) {
    EXPECT_EQ(windowsModifiers({}), 0u);
    EXPECT_EQ(windowsModifiers(Qt::ShiftModifier), MK_SHIFT);
    // Held keys combine by OR, and equality also rejects extra bits.
    EXPECT_EQ(windowsModifiers(Qt::ControlModifier | Qt::AltModifier), MK_CONTROL | MK_ALT);
    EXPECT_EQ(windowsModifiers(Qt::KeypadModifier | Qt::MetaModifier), 0u) << "no flag for the others";
}
