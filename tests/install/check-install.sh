#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop finds there.
#   check-install.sh layout|strip|desktop|metainfo BUILD_DIR
#   layout:   every file lands where the desktop and man look for it (the
#             launcher in bin, the programs it starts in libexec/zolt), the
#             licence beside the documentation, the metainfo names the
#             program's own version and its developer, the man page
#             describes every option --help lists, and no program carries a
#             run path
#   strip:    the README's install command (--strip) installs stripped programs
#   desktop:  desktop-file-validate accepts the desktop entry
#   metainfo: appstreamcli accepts the metainfo (errors fail, warnings do not)
set -euo pipefail
what=$1
build=$2
id=org.zolt.Zolt

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
options=()
[ "$what" = strip ] && options=(--strip)
cmake --install "$build" --prefix "$prefix" "${options[@]}" >"$prefix.log" 2>&1 || {
  cat "$prefix.log" >&2; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The launcher and the programs it starts.
programs=(bin/zolt libexec/zolt/zolt-cli libexec/zolt/zolt-window)

case $what in
  layout)
    for program in "${programs[@]}"; do
      [ -x "$prefix/$program" ] || fail "no program at $program"
    done
    for f in share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
             share/icons/hicolor/scalable/apps/$id.svg share/man/man1/zolt.1; do
      [ -s "$prefix/$f" ] || fail "missing $f"
    done
    entry=$prefix/share/applications/$id.desktop
    grep -qx 'Categories=Office;Calendar;' "$entry" || fail "desktop entry categories"
    grep -qx "Icon=$id" "$entry" || fail "desktop entry names another icon"
    grep -qx 'Exec=zolt' "$entry" || fail "desktop entry starts another program"
    meta=$prefix/share/metainfo/$id.metainfo.xml
    grep -q "<id>$id</id>" "$meta" || fail "metainfo names another ID"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" \
      || fail "metainfo launches another entry"
    grep -q '@PROJECT_VERSION@' "$meta" "$prefix/share/man/man1/zolt.1" \
      && fail "version left unfilled"
    grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "icon is no SVG"
    cmp -s "$(dirname "$0")/../../LICENSE" "$prefix/share/doc/zolt/LICENSE" \
      || fail "no licence at share/doc/zolt/LICENSE"
    [ -s "$prefix/share/doc/zolt/README.md" ] || fail "no README at share/doc/zolt"
    # They link only the system's libraries: no run path of the build's.
    command -v readelf >/dev/null || fail "readelf is not installed"
    for program in "${programs[@]}"; do
      readelf -d "$prefix/$program" | grep -qE '\((RPATH|RUNPATH)\)' \
        && fail "$program carries a run path: $(readelf -d "$prefix/$program" | grep -E 'R(UN)?PATH')"
    done
    # The man page describes each option the program lists (man writes a
    # dash of an option as \-).
    page=$(sed 's/\\-/-/g' "$prefix/share/man/man1/zolt.1")
    options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/zolt" --help \
      | grep -oE -- '--[a-z][a-z-]*' | sort -u)
    [ -n "$options" ] || fail "zolt --help lists no option"
    for option in $options; do
      grep -qF -- "$option" <<<"$page" || fail "the man page does not describe $option"
    done
    grep -q '<developer id=' "$meta" || fail "metainfo names no developer"
    grep -q '<content_rating type="oars-1.1"' "$meta" || fail "metainfo has no content rating"
    # One version everywhere: the release the metainfo names is the one the
    # installed program answers to --version.
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/zolt" --version)
    grep -q "<release version=\"${version#zolt }\"" "$meta" \
      || fail "metainfo's release is not the program's version ($version)"
    ;;
  strip)
    command -v readelf >/dev/null || fail "readelf is not installed"
    for program in "${programs[@]}"; do
      readelf -S "$prefix/$program" | grep -qE '\.(debug_info|symtab)\b' \
        && fail "$program keeps its symbols or debugging information"
    done
    env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/zolt" --version >/dev/null \
      || fail "the stripped program does not run"
    ;;
  desktop)
    command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is not installed"
    desktop-file-validate "$prefix/share/applications/$id.desktop"
    ;;
  metainfo)
    command -v appstreamcli >/dev/null || fail "appstreamcli is not installed"
    # Warnings and hints are printed; only errors fail.
    out=$(appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" 2>&1) || true
    echo "$out"
    if echo "$out" | grep -qE '^E: '; then fail "metainfo has errors"; fi
    ;;
  *) fail "unknown check $what" ;;
esac
echo "ok: $what"
