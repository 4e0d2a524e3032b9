#!/usr/bin/env python3
"""Renames the tree's names to the house style, in one step.

The rule: types CamelCase without a C prefix, functions and variables camelCase, private members
m_camelCase, fields of plain structs without a prefix, constants kName. The names that broke it
(the C-prefixed caption classes, the Hungarian members, the Win32-style PascalCase methods, the
writer's recipe types) are listed once, below, old name to new name, class by class.

The renaming works on tokens, never on lines: each C++ file is split into code, comments and
literals, and a name is replaced only where it is a whole token. Literals (the system's messages,
D-Bus names, paths) are never touched. So the script can run on a tree that has changed since it
was written, and running it twice changes nothing the second time.

  scripts/house-style-rename.py [--tree DIR]   rename, then list what still breaks the rule
  scripts/house-style-rename.py --table        the mapping as markdown tables
  scripts/house-style-rename.py --check        only list what still breaks the rule
"""
import argparse
import os
import re
import subprocess
import sys

# ---------------------------------------------------------------------------------------------
# The mapping. Each group: (class or area, [(old, new), ...]).
#
# Members and types: whole tokens, in code and in comments.
# ---------------------------------------------------------------------------------------------
# The old word of the writer's names, spelt so that this file does not match its own check.
OLD = "sp" + "ec"

TYPES = [
    ("caption classes", [
        ("CCaption", "Caption"),
        ("CArrowCaption", "ArrowCaption"),
        ("CRectCaption", "RectCaption"),
        ("CEllipseCaption", "EllipseCaption"),
        ("CTextBoxCaption", "TextBoxCaption"),
        ("CPointerBoxCaption", "PointerBoxCaption"),
        ("CRoundBoxCaption", "RoundBoxCaption"),
        ("CEllipseBoxCaption", "EllipseBoxCaption"),
        ("CRoundPointerBoxCaption", "RoundPointerBoxCaption"),
        ("CEllipsePointerBoxCaption", "EllipsePointerBoxCaption"),
        ("CTitledBoxCaption", "TitledBoxCaption"),
        ("CImageCaption", "ImageCaption"),
        ("CInteractiveCaption", "InteractiveCaption"),
        ("CSoundCaption", "SoundCaption"),
    ]),
    ("test-support writer (tools/writer) and its tests", [
        ("Movie" + OLD.title(), "MovieRecipe"),
        ("FrameTrack" + OLD.title(), "FrameTrackRecipe"),
        ("SoundSection" + OLD.title(), "SoundSectionRecipe"),
        ("GsmBlock" + OLD.title(), "GsmBlockRecipe"),
        ("Block" + OLD.title(), "BlockCase"),
        (OLD, "recipe"),
        ("narration" + OLD.title(), "narrationRecipe"),
    ]),
]

MEMBERS = [
    ("Caption (was CCaption)", [
        ("m_hImageDib", "m_storedImage"),
        ("m_hMaskDib", "m_storedMask"),
        ("m_pLayer", "m_layer"),
        ("m_nType", "m_type"),
        ("m_nDepthCorner", "m_depthCorner"),
        ("m_rectText", "m_textRect"),
        ("m_rectBounds", "m_bounds"),
        ("m_rectScaledFor", "m_scaledFor"),
        ("m_nDepthX", "m_depthX"),
        ("m_nDepthY", "m_depthY"),
        ("m_bDepth", "m_hasDepth"),
        ("m_bDepthHandleHit", "m_depthHandleHit"),
        ("m_bDirty", "m_dirty"),
        ("m_nLineWidth", "m_lineWidth"),
        ("m_strText", "m_text"),
        ("m_crFill", "m_fillColor"),
        ("m_crLine", "m_lineColor"),
        ("m_crText", "m_textColor"),
        ("m_logFont", "m_font"),
        ("m_pImageDC", "m_imageDC"),
        ("m_pMaskDC", "m_maskDC"),
        ("m_pImageBitmap", "m_image"),
        ("m_pMaskBitmap", "m_mask"),
        ("m_bmpScaledImage", "m_scaledImage"),
        ("m_bmpScaledMask", "m_scaledMask"),
        ("m_rgnDepth", "m_depthRegion"),
        ("m_nStartFrame", "m_startFrame"),
        ("m_nFrameCount", "m_frameCount"),
        ("m_nId", "m_id"),
        ("m_nShadowHandleCorner", "m_shadowHandleCorner"),
        ("m_nShadowX", "m_shadowX"),
        ("m_nShadowY", "m_shadowY"),
        ("m_bShadow", "m_hasShadow"),
        ("m_bShadowHandleHit", "m_shadowHandleHit"),
        ("m_crShadow", "m_shadowColor"),
        ("m_nAccountedBytes", "m_accountedBytes"),
    ]),
    ("ArrowCaption", [
        ("m_nArrowStyle", "m_arrowStyle"),
        ("m_ptStart", "m_start"),
        ("m_ptEnd", "m_end"),
        ("m_aptHead", "m_head"),
        ("m_fSlope", "m_slope"),
    ]),
    ("PointerMembers (the pointer-box kinds)", [
        ("m_nPointerParam", "m_pointerParam"),
        ("m_ptPointerAnchor", "m_pointerAnchor"),
        ("m_ptPointerBase1", "m_pointerBase1"),
        ("m_ptPointerBase2", "m_pointerBase2"),
        ("m_ptPointerTip", "m_pointerTip"),
        ("m_sizeTipOffset", "m_tipOffset"),
    ]),
    ("RoundBoxCaption, RoundPointerBoxCaption", [
        ("m_sizeCorner", "m_cornerSize"),
    ]),
    ("TitledBoxCaption", [
        ("m_crTitleText", "m_titleTextColor"),
        ("m_nTitleState", "m_titleState"),
        ("m_rectBody", "m_bodyRect"),
        ("m_rectTitle", "m_titleRect"),
        ("m_rectTitleText", "m_titleTextRect"),
        ("m_strTitle", "m_title"),
        ("m_logFontTitle", "m_titleFont"),
        ("m_sizeDividerOffset", "m_dividerOffset"),
    ]),
    ("ImageCaption", [
        ("m_bmpImage", "m_picture"),
        ("m_bmpImageMask", "m_pictureMask"),
        ("m_bmpIconColor", "m_iconColor"),
        ("m_hIcon", "m_icon"),
        ("m_nImageKind", "m_imageKind"),
        ("m_nImageTag", "m_imageTag"),
        ("m_bHasMask", "m_hasMask"),
        ("m_bOriginalSize", "m_originalSize"),
        ("m_sizeImage", "m_imageSize"),
    ]),
    ("InteractiveCaption, SoundCaption", [
        ("m_bDragStarted", "m_dragStarted"),
        ("m_bHasSound", "m_hasSound"),
        ("m_bSoundPacked", "m_soundPacked"),
        ("m_bSoundReady", "m_soundReady"),
        ("m_dwTrigger", "m_trigger"),
        ("m_nCursor", "m_cursorBase"),
        ("m_nModifiers", "m_modifiers"),
        ("m_nPartnerId", "m_partnerId"),
        ("m_pPartner", "m_partner"),
        ("m_strLabel", "m_label"),
        ("m_nSoundVolume", "m_soundVolume"),
        ("m_strSoundName", "m_soundName"),
        ("m_strSoundPath", "m_soundPath"),
        ("m_wKey", "m_key"),
        ("m_nReserved", "m_reserved"),
    ]),
    ("CaptionLayer", [
        ("m_listCaptions", "m_captions"),
        ("m_pHost", "m_host"),
        ("m_bImages", "m_hasImages"),
        ("m_bInteractiveActive", "m_interactiveActive"),
        ("m_bLinkedSounds", "m_linkedSounds"),
        ("m_bPlayPosted", "m_playPosted"),
        ("m_nCurrentFrame", "m_currentFrame"),
        ("m_nCursorCode", "m_cursorCode"),
        ("m_nEffectCount", "m_effectCount"),
        ("m_rectMovie", "m_movieArea"),
        ("m_astrTempFiles", "m_tempFiles"),
    ]),
    ("FrameRecord (plain struct: fields like FrameBand's)", [
        ("m_aBands", "bands"),
        ("m_nDuration", "duration"),
        ("m_nEvent", "event"),
        ("m_nEventParam", "eventParam"),
        ("m_nPause", "pause"),
        ("m_bEndMark", "endMark"),
        ("m_nKeyBase", "keyBase"),
    ]),
    ("PropertiesDialog", [
        ("m_strArea", "m_area"),
        ("m_strCreated", "m_created"),
        ("m_strDescription", "m_description"),
        ("m_strNote", "m_note"),
        ("m_strPlayTime", "m_playTime"),
        ("m_strProducer", "m_producer"),
        ("m_strSize", "m_sizeText"),
        ("m_strVersion", "m_version"),
    ]),
    ("SoundDevice, SoundStream (the audio device they play on)", [
        ("m_directSound", "m_audioDevice"),
        ("directSound", "audioDevice"),
    ]),
]

# Names that mean different things in different classes: renamed only inside the body of the
# struct named, or where they are reached through an object (after "." or "->").
SCOPED_FIELDS = [
    ("FrameRecord", "m_cursor", "cursor"),  # ui's settings dialog keeps its own m_cursor
]

# One colour type: the drawing layer's. Renamed in code only (comments name the Win32 concept).
CODE_ONLY = [
    ("colour type", [("COLORREF", "ColorRef")]),
]

# Methods and functions: PascalCase to camelCase. Renamed in code where the name is called or
# declared (followed by "("), taken as a member pointer (&Class::Name) or brought in by using; in
# comments where it is written as code (Name(, Class::Name) or is a compound that is no English
# word. Enumerators of the same spelling (CaptionReader::Load) are left alone.
METHODS = [
    ("Caption and its kinds", [
        "AccountBitmaps", "AdoptStoredImages", "ApplyDepthRegion", "BlitRendered", "BoxHandlePoint",
        "BoxHitTestHandle", "BoxHitTestRect", "CopyShortRecord", "CornerPoint", "CreateRenderedBitmaps",
        "Draw", "DrawDepth", "DrawRendered", "EmptyLineIn", "EndFrame", "FreeBitmaps", "FreeCache",
        "GetDepthCopy", "GetDepthGeometry", "GetHandleCount", "GetHandlePoint", "GetHandleRect",
        "GetShape", "GetTextRect", "HasStoredImages", "HitTestHandle", "HitTestRect", "IsDueOn",
        "Load", "LoadCompat", "LoadShort", "MovieArea", "PaintDepth", "ReadText", "RecordBytes",
        "RectangularDepth", "Render", "RenderExtras", "RenderPixelLimit", "RenderedBytes", "Save",
        "SaveImages", "ScaledCopiesFor", "TextBlockIn", "TextForDisplay", "WriteImagesBlock",
        "WriteText", "TextHeight",
        # the kinds
        "ComputeGeometry", "ComputeHead", "FigureRect", "IsRoundedMode", "ReadFields",
        "ReadOwnFields", "LoadTitleStyle", "TitleStyleBytes", "InitPointer", "PointerTriangle",
        "ReadPointer", "UpdateTipOffset", "WritePointer", "Charged", "CreateIcon", "DrawBitmap",
        "DrawIcon", "ReadPicture", "HintSoundPath", "IsDragSource", "IsDropTarget", "MovieFolder",
        "PlayableSoundPath", "CopyFields", "NameStoredFile", "NameUniqueFile", "Unpack",
        "ShadeColor",
    ]),
    ("CaptionLayer, CaptionHost", [
        "BuildSchedule", "ChangeRenderedBytes", "ChargeStoredBytes", "Clear", "Complete", "DrawById",
        "DueInteractive", "FindById", "FirstShowingThisLoad", "FreeFinishedCaptions", "HandOverImage",
        "HasInteractive", "Host", "ImageHandleCount", "InteractiveAt", "LoadFromCount",
        "LoadFromImageFlag", "LoadFromLinkFlag", "LoadOldest", "ModifiersMatch", "PostPlay",
        "PrepareInteractive", "Remind", "RenderedImageBytes", "RepaintCaptions", "RouteKeyDown",
        "RouteLButtonDblClk", "RouteLButtonDown", "RouteLButtonUp", "RouteMouseMove",
        "RouteRButtonDown", "RouteRButtonUp", "SetHost", "UndoTempPath", "MoviePath",
        "PlayCaptionSound", "StopEffects",
    ]),
    ("sound: SecondaryBuffer, SoundStream, SoundDevice, SoundTrackSet, WaveFileReader, "
     "MultimediaTimer, the sound blocks", [
        "ClockMs", "Close", "Create", "DurationMs", "FillSilence", "FreeSpace", "GetCurrentPosition",
        "GetVolume", "IsPlaying", "Kill", "LoadBackground", "Lock", "Open", "OpenDevice", "Play",
        "PlayEffect", "Prime", "Read", "Release", "Reset", "Seek", "SeekData", "SetCurrentPosition",
        "SetVolume", "SetVolumes", "SilenceByte", "Start", "Stop", "Tick", "Unload", "Unlock",
        "InflateSoundBlock", "ReadWaveHeader", "WriteWaveHeader", "ConvertGsmBlock",
    ]),
    ("ImageButton", [
        "DrawItem", "PaintBitmap", "PaintContent", "PaintFrame", "PaintText", "SetBitmap",
    ]),
]

# New names where lower-casing the first letter would hide another function of the class.
METHOD_NAMES = {
    "Fill": "refill",  # SoundStream already has fill(count, fromReader, got)
    "IsRoundedMode": "roundedMode",  # beside the free function isRoundedMode(rect, corner)
    "ReadFields": "readKindFields",  # beside the template readFields<T>(bytes, size)
}
METHODS[2][1].append("Fill")

# Files whose PascalCase names belong to a D-Bus interface (MPRIS, the screen saver): kept.
METHOD_EXEMPT_FILES = re.compile(r"(^|/)(mpris[^/]*|screen_saver[^/]*)$")

# Win32 names kept because they name the concept that platform/gdi stands in for.
KEPT = [
    ("raster operations", "SRCCOPY, SRCAND, SRCPAINT, SRCINVERT, ... (gdi::Rop)"),
    ("DrawText formats", "DT_CENTER, DT_WORDBREAK, DT_NOPREFIX, DT_EDITCONTROL, DT_CALCRECT, ..."),
    ("colour macros", "RGB, GetRValue, GetGValue, GetBValue"),
    ("records of the drawing layer", "LOGFONTA, BitmapInfoHeader (the stored bytes' layouts)"),
    ("message-box results and flags", "IDOK, IDCANCEL, IDYES, IDNO, MB_*"),
    ("dialog control ids and owner-draw states", "IDC_*, ODS_*, MK_*"),
    ("D-Bus methods", "MPRIS Play, Pause, Stop, Seek, ...; the screen saver's Inhibit, UnInhibit"),
]

EXTENSIONS = (".h", ".cpp", ".cc", ".hpp", ".cmake", ".md", ".txt", ".sh", ".py")
SKIP_FILES = re.compile(r"(^|/)(house-style-rename\.py)$")
CHECKS = [
    ("Hungarian members", re.compile(r"\bm_(n|b|dw|adw|str|rect|pt|cr|h|p|bmp|rgn|w|list)[A-Z]")),
    ("the word " + OLD, re.compile(r"\b%s\b" % OLD)),
    ("C-prefixed classes", re.compile(r"^class C[A-Z]", re.M)),
]


def camel(name):
    if name in METHOD_NAMES:
        return METHOD_NAMES[name]
    return name[0].lower() + name[1:]


# ---------------------------------------------------------------------------------------------
# Splitting a C++ file into code, comments and literals.
# ---------------------------------------------------------------------------------------------
LEX = re.compile(
    r'(?P<comment>//[^\n]*|/\*.*?\*/)'
    r'|(?P<raw>R"(?P<delim>[^(\s]{0,16})\(.*?\)(?P=delim)")'
    r'|(?P<string>"(?:\\.|[^"\\\n])*")'
    r"|(?P<char>'(?:\\.|[^'\\\n])*')"
    r'|(?P<include>^[ \t]*#[ \t]*include[^\n]*)',
    re.S | re.M)


def segments(text):
    """(kind, text) pieces: kind is code, comment or literal."""
    pos = 0
    for m in LEX.finditer(text):
        if m.start() > pos:
            yield "code", text[pos:m.start()]
        kind = "comment" if m.group("comment") else "literal"
        yield kind, m.group(0)
        pos = m.end()
    if pos < len(text):
        yield "code", text[pos:]


def word_map(groups):
    out = {}
    for _, pairs in groups:
        for old, new in pairs:
            out[old] = new
    return out


TOKEN_MAP = {**word_map(TYPES), **word_map(MEMBERS)}
CODE_MAP = word_map(CODE_ONLY)
METHOD_MAP = {n: camel(n) for _, names in METHODS for n in names}
TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def rename_tokens(piece, mapping):
    return TOKEN.sub(lambda m: mapping.get(m.group(0), m.group(0)), piece)


def rename_methods(piece, in_comment):
    def sub(m):
        name = m.group(0)
        new = METHOD_MAP.get(name)
        if new is None:
            return name
        before = piece[:m.start()]
        after = piece[m.end():]
        if before.endswith("~"):
            return name  # a destructor of a type of that name
        called = re.match(r"\s*\(", after) is not None
        if re.search(r"\b(Q\w*|Qt|std|testing|benchmark|SDL\w*)::\s*$", before):
            return name
        member_pointer = re.search(r"&\s*[A-Za-z_]\w*::\s*$", before) is not None
        using = re.search(r"\busing\s+[\w:]+::\s*$", before) is not None
        if in_comment:
            qualified = re.search(r"(::|\.|->)\s*$", before) is not None
            compound = sum(c.isupper() for c in name) >= 2
            if called or qualified or compound:
                return new
            return name
        if called or member_pointer or using:
            return new
        return name
    return TOKEN.sub(sub, piece)


def struct_bodies(text, struct):
    """Spans (start, end) of the bodies of struct/class <struct> in text."""
    spans = []
    for m in re.finditer(r"\b(?:struct|class)\s+%s\b[^;{]*\{" % re.escape(struct), text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
            i += 1
        spans.append((m.end(), i))
    return spans


def rename_scoped(text):
    for struct, old, new in SCOPED_FIELDS:
        spans = struct_bodies(text, struct)
        out, pos = [], 0
        for m in re.finditer(r"\b%s\b" % re.escape(old), text):
            inside = any(a <= m.start() < b for a, b in spans)
            through = re.search(r"(\.|->)\s*$", text[max(0, m.start() - 8):m.start()]) is not None
            if inside or through:
                out.append(text[pos:m.start()])
                out.append(new)
                pos = m.end()
        out.append(text[pos:])
        text = "".join(out)
    return text


def rename_cpp(text, path):
    out = []
    methods = not METHOD_EXEMPT_FILES.search(path)
    for kind, piece in segments(text):
        if kind == "literal":
            out.append(piece)
            continue
        piece = rename_tokens(piece, TOKEN_MAP)
        if kind == "code":
            piece = rename_tokens(piece, CODE_MAP)
        if methods:
            piece = rename_methods(piece, kind == "comment")
        out.append(piece)
    return rename_scoped("".join(out))


def rename_text(text):
    """CMake, markdown and scripts: member and type names where they are written as words."""
    return rename_tokens(text, TOKEN_MAP)


# ---------------------------------------------------------------------------------------------
# Small edits by hand, applied as token patterns (each one a no-op when already done).
# ---------------------------------------------------------------------------------------------
def hand_edits(path, text):
    if path.endswith("captions/caption_geometry.h"):
        # The captions' colour is the drawing layer's ColorRef, not an alias of its own.
        text = re.sub(r"using\s+(?:COLORREF|ColorRef)\s*=\s*uint32_t\s*;", "using gdi::ColorRef;", text)
        if "using gdi::ColorRef;" in text and '#include "platform/gdi/color.h"' not in text:
            text = text.replace('#include "platform/geometry.h"',
                                '#include "platform/geometry.h"\n#include "platform/gdi/color.h"', 1)
    return text


def tree_files(top):
    try:
        names = subprocess.check_output(["git", "-C", top, "ls-files"], text=True).split("\n")
    except (OSError, subprocess.CalledProcessError):
        names = []
        for d, _, fs in os.walk(top):
            if "/." in d or "/build" in d:
                continue
            names += [os.path.relpath(os.path.join(d, f), top) for f in fs]
    return [n for n in names if n.endswith(EXTENSIONS) and not SKIP_FILES.search(n)
            and os.path.isfile(os.path.join(top, n))]


def collisions(top):
    """New names that already exist beside their old ones: worth a look before building."""
    seen = set()
    for name in tree_files(top):
        with open(os.path.join(top, name), encoding="utf-8", errors="surrogateescape") as f:
            seen |= set(TOKEN.findall(f.read()))
    for old, new in {**TOKEN_MAP, **CODE_MAP}.items():
        if old in seen and new in seen:
            print(f"note: {new} (new name of {old}) is already a name in the tree", file=sys.stderr)


def rename_tree(top):
    collisions(top)
    changed = []
    for name in tree_files(top):
        path = os.path.join(top, name)
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        if name.endswith((".h", ".cpp", ".cc", ".hpp")):
            new = hand_edits(name, rename_cpp(text, name))
        else:
            new = rename_text(text)
        if new != text:
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(new)
            changed.append(name)
    return changed


def reformat(top, changed):
    """Longer names make longer lines: the formatter lays the changed sources out again."""
    sources = [n for n in changed if n.endswith((".h", ".cpp", ".cc", ".hpp"))]
    if not sources:
        return
    try:
        subprocess.run(["clang-format", "-i", *sources], cwd=top, check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"warning: clang-format did not run ({e}); run it on the changed files", file=sys.stderr)


def check_tree(top):
    left = 0
    for name in tree_files(top):
        with open(os.path.join(top, name), encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().split("\n")
        for what, pattern in CHECKS:
            for n, line in enumerate(lines, 1):
                if pattern.search(line):
                    print(f"{name}:{n}: {what}: {line.strip()}")
                    left += 1
    return left


def table():
    print("| Class | Old name | New name |\n|---|---|---|")
    for group in TYPES + MEMBERS + CODE_ONLY:
        for old, new in group[1]:
            print(f"| {group[0]} | `{old}` | `{new}` |")
    for struct, old, new in SCOPED_FIELDS:
        print(f"| {struct} | `{old}` | `{new}` |")
    for area, names in METHODS:
        for n in names:
            print(f"| {area} | `{n}()` | `{camel(n)}()` |")
    print("\nKept (Win32 names of the concepts platform/gdi stands in for):\n")
    print("| What | Names |\n|---|---|")
    for what, names in KEPT:
        print(f"| {what} | {names} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tree", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--table", action="store_true", help="print the mapping as markdown")
    parser.add_argument("--check", action="store_true", help="only report what still breaks the rule")
    args = parser.parse_args()
    if args.table:
        table()
        return 0
    top = os.path.abspath(args.tree)
    if not args.check:
        changed = rename_tree(top)
        reformat(top, changed)
        print(f"renamed in {len(changed)} files", file=sys.stderr)
    left = check_tree(top)
    print(f"{left} lines still match the checks", file=sys.stderr)
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main())
