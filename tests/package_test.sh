#!/bin/sh
# make install and the Debian package, without touching the machine's own
# package database: both programs and both manuals land where they should,
# the package says what it is and depends on nothing, and what it holds
# runs. The argument is the build tree.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

files="bin/docview bin/docview-mkdoc share/man/man1/docview.1.gz share/man/man1/docview-mkdoc.1.gz"

# An install into a prefix, and one staged under DESTDIR.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local >/dev/null
for f in $files; do
    [ -f "$work/prefix/$f" ] || fail "make install: no $f"
    [ -f "$work/stage/usr/local/$f" ] || fail "DESTDIR install: no $f"
done
[ -x "$work/prefix/bin/docview" ] || fail "docview is not executable"

# The package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/docview_*_*.deb) || fail "no docview_<version>_<arch>.deb"
dpkg-deb --contents "$deb" >"$work/contents"
for f in $files; do
    grep -q " \./usr/$f\$" "$work/contents" || fail "the package has no /usr/$f"
done
dpkg-deb --info "$deb" >"$work/info"
for field in "Package: docview" "Version: 1.0.0" "Section: text" "Priority: optional" \
    "Maintainer: docview developers" "Description: full-screen viewer"; do
    grep -q "^ $field" "$work/info" || fail "the package's control has no '$field'"
done
if grep -q "^ Depends:" "$work/info"; then
    fail "the package depends on something: $(grep '^ Depends:' "$work/info")"
fi

# What it holds works.
dpkg-deb -x "$deb" "$work/root"
printf 'from the package\n' | "$work/root/usr/bin/docview-mkdoc" -C "$work"
[ "$(cat "$work/THEDOC.■≡■")" = "$(printf 'from the package\r')" ] || fail "docview-mkdoc wrote wrongly"
gzip -dc "$work/root/usr/share/man/man1/docview.1.gz" | grep -q '^\.TH DOCVIEW 1' || fail "docview(1)"
gzip -dc "$work/root/usr/share/man/man1/docview-mkdoc.1.gz" | grep -q '^\.TH DOCVIEW-MKDOC 1' ||
    fail "docview-mkdoc(1)"
echo "package test: all in place"
