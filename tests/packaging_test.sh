#!/usr/bin/env bash
# The installed layout and the Debian package:
#   packaging_test.sh install BUILD   cmake --install into a scratch DESTDIR; the layout and the
#                                     validators of the desktop entry, metainfo and file type
#   packaging_test.sh deb BUILD       the package made by CPack, unpacked into a scratch root; its
#                                     layout and dependencies
set -euo pipefail
what=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "packaging: $*" >&2; exit 1; }
app=org.example.zephra.Player

check_layout() {
  local root=$1
  for f in bin/zephra-player bin/zephra-movie share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
           share/mime/packages/$app.xml share/man/man1/zephra-player.1 share/man/man1/zephra-movie.1; do
    [ -e "$root/$f" ] || fail "$f is missing"
  done
  [ -x "$root/bin/zephra-player" ] && [ -x "$root/bin/zephra-movie" ] || fail "the programs are not executable"
  for size in 16 24 32 48 64 128 256; do
    local icon=$root/share/icons/hicolor/${size}x${size}/apps/$app.png
    [ -s "$icon" ] || fail "the ${size}x${size} icon is missing"
    identify -format '%w %h' "$icon" | grep -qx "$size $size" || fail "the ${size}x${size} icon has another size"
  done
  # The installed player is the stripped one that bundles carry.
  if readelf -S "$root/bin/zephra-player" | grep -q '\.symtab'; then fail "the installed player is not stripped"; fi
  "$root/bin/zephra-movie" --version | grep -qx 'zephra-movie [0-9.]*' || fail "zephra-movie --version"
  env -u DISPLAY "$root/bin/zephra-player" --version | grep -qx 'zephra-player [0-9.]*' || fail "zephra-player --version"
  desktop-file-validate "$root/share/applications/$app.desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$root/share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"
  # The file type: the glob and the magic rule on the signature, through the installed database.
  mkdir -p "$scratch/data/mime/packages"
  cp "$root/share/mime/packages/$app.xml" "$scratch/data/mime/packages/"
  XDG_DATA_HOME=$scratch/data update-mime-database "$scratch/data/mime" 2>&1 | { ! grep -i . ; } || fail "update-mime-database complains"
  printf 'Didevoz Irizi Ver. 3.0, Ent.\0' > "$scratch/bare"
  : > "$scratch/named.zmv"
  for f in bare named.zmv; do
    type=$(XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=/usr/share mimetype -b "$scratch/$f")
    [ "$type" = application/x-zephra-movie ] || fail "$f is seen as $type"
  done
  man -l --warnings "$root/share/man/man1/zephra-player.1" > /dev/null 2> "$scratch/man.err" || true
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; fail "the player's man page has warnings"; }
}

case $what in
  install)
    DESTDIR=$scratch/root cmake --install "$build" --prefix /usr > /dev/null
    check_layout "$scratch/root/usr"
    echo "packaging: the installed layout is complete and valid"
    ;;
  deb)
    (cd "$build" && cpack -G DEB -B "$scratch/pkg" > "$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack"; }
    deb=$(ls "$scratch"/pkg/*.deb)
    dpkg-deb -x "$deb" "$scratch/root"
    check_layout "$scratch/root/usr"
    depends=$(dpkg-deb -f "$deb" Depends)
    for d in libqt6widgets6 libqt6gui6 libsdl2-2.0-0 libgsm1 qt6-qpa-plugins fonts-nanum; do
      echo "$depends" | grep -q "$d" || fail "the package does not depend on $d: $depends"
    done
    echo "packaging: $(basename "$deb"): $(stat -c %s "$deb") bytes"
    echo "packaging: Depends: $depends"
    ;;
  *) fail "unknown check $what" ;;
esac
