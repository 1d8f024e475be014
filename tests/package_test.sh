#!/bin/sh
# make install and make uninstall, and the Debian package, without touching
# the machine's own package database: both programs, both manuals, the
# copyright and the changelog land where they should and go again; the
# package says what it is, depends on the packages of exactly the shared
# libraries its programs load, holds them stripped, and lintian has nothing
# to say about it; what it holds runs. The argument is the build tree.
# Status 77 (skipped) when all of that passed but lintian is not installed.
set -eu
build=$1
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

doc=share/doc/docview
files="bin/docview bin/docview-mkdoc share/man/man1/docview.1.gz share/man/man1/docview-mkdoc.1.gz
    $doc/copyright $doc/changelog.gz"

# make uninstall as the user runs it, on this build tree, DESTDIR as given.
uninstall() {
    env -u MAKEFLAGS -u MAKELEVEL make -s -C "$source" uninstall RELEASE_BUILD="$build"
}

# An install into a prefix, and one staged under DESTDIR; after each, make
# uninstall leaves no file behind.
for how in prefix stage; do
    if [ $how = prefix ]; then
        cmake --install "$build" --prefix "$work/prefix" >/dev/null
        root="$work/prefix"
    else
        export DESTDIR="$work/stage"
        cmake --install "$build" --prefix /usr/local >/dev/null
        root="$work/stage/usr/local"
    fi
    for f in $files; do
        [ -f "$root/$f" ] || fail "install into a $how: no $f"
    done
    [ -x "$root/bin/docview" ] || fail "install into a $how: docview is not executable"
    if [ $how = stage ]; then
        # Without the install's DESTDIR nothing is there to remove: it
        # says so and fails, and the staged files stay.
        if (unset DESTDIR && uninstall) >/dev/null 2>"$work/refusal"; then
            fail "make uninstall without the install's DESTDIR succeeded"
        fi
        grep -q "give the DESTDIR of the install" "$work/refusal" ||
            fail "make uninstall without DESTDIR: $(cat "$work/refusal")"
        [ -f "$root/bin/docview" ] || fail "make uninstall without DESTDIR removed a file"
    fi
    uninstall >"$work/uninstalled" || fail "make uninstall failed after the install into a $how"
    left=$(find "$work/$how" ! -type d)
    [ -z "$left" ] || fail "make uninstall left behind: $left"
    [ ! -d "$root/$doc" ] || fail "make uninstall left $doc behind"
    # Each file removed, and the package's documents directory.
    [ "$(wc -l <"$work/uninstalled")" -eq "$(($(echo $files | wc -w) + 1))" ] ||
        fail "make uninstall did not say what it removed: $(cat "$work/uninstalled")"
done
unset DESTDIR
# With nothing installed from the tree, make uninstall says so and fails.
mkdir "$work/empty"
if env -u MAKEFLAGS -u MAKELEVEL make -s -C "$source" uninstall RELEASE_BUILD="$work/empty" \
    2>"$work/refusal"; then
    fail "make uninstall with no install manifest succeeded"
fi
grep -q "nothing was installed" "$work/refusal" || fail "make uninstall's refusal: $(cat "$work/refusal")"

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
dpkg-deb -x "$deb" "$work/root"

# Each program is linked dynamically and stripped of symbols, debugging
# information and the compilers' notes (.comment), as Debian strips them.
programs="$work/root/usr/bin/docview $work/root/usr/bin/docview-mkdoc"
for program in $programs; do
    name=${program##*/}
    readelf -l -W "$program" | grep -q "Requesting program interpreter" ||
        fail "$name is not dynamically linked"
    if readelf -S -W "$program" | grep -Eq '\.symtab|\.debug_|\.comment'; then
        fail "$name is not stripped"
    fi
done

# Depends names, each with a lower bound that the installed one meets,
# packages of this machine, and among them the package of every shared
# library the programs load.
depends=$(dpkg-deb --field "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends"
echo "$depends" | tr ',' '\n' | sed 's/^ *//' >"$work/depends"
while IFS= read -r dependency; do
    echo "$dependency" | grep -Eq '^[a-z0-9][a-z0-9.+-]+ \(>= [^ ()]+\)$' ||
        fail "Depends has '$dependency', not a package with a lower version bound"
    package=${dependency%% *}
    bound=$(echo "$dependency" | sed 's/.*(>= \(.*\))/\1/')
    installed=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null) ||
        fail "Depends names $package, which this machine does not have"
    dpkg --compare-versions "$installed" ge "$bound" ||
        fail "Depends asks for $package >= $bound, newer than this machine's $installed"
done <"$work/depends"
for program in $programs; do
    for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
        path=$(ldd "$program" | awk -v library="$library" '$1 == library { print $3 }')
        [ -n "$path" ] || fail "${program##*/} loads $library, which is not found here"
        owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null) ||
            fail "no package of this machine holds $path"
        owner=$(echo "$owner" | sed 's/[:,].*//; q')
        grep -q "^$owner " "$work/depends" ||
            fail "${program##*/} loads $library from $owner, which Depends lacks: $depends"
    done
done

# The copyright in the machine-readable form, with LICENSE's text; the
# changelog in Debian's form, its latest entry the package's version.
copyright="$work/root/usr/$doc/copyright"
[ "$(head -n 1 "$copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright does not start with its Format line"
for field in "Upstream-Name: docview" "Files: \*" "Copyright: 2026 the docview authors" \
    "License: Expat"; do
    grep -q "^$field\$" "$copyright" || fail "the copyright has no '$field'"
done
# The text is the stand-alone License paragraph's, to the end: every line
# one blank in before its text, an empty line written as a full stop.
awk 'paragraphs == 2 { print } /^License: Expat$/ { paragraphs++ }' "$copyright" >"$work/licence_lines"
if grep -vn '^ .*[^[:space:]]' "$work/licence_lines"; then
    fail "the copyright's licence text has lines that end its paragraph (above)"
fi
sed 's/^ \.$//; s/^ //' "$work/licence_lines" >"$work/licence_text"
sed -n '/^Permission/,$p' "$source/LICENSE" | cmp -s - "$work/licence_text" ||
    fail "the copyright's licence text is not LICENSE's: $(cat "$work/licence_text")"
gzip -dc "$work/root/usr/$doc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = docview ] ||
    fail "the changelog is not docview's"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(dpkg-deb --field "$deb" Version)" ] ||
    fail "the changelog's latest entry is not the package's version"

# What it holds works.
printf 'from the package\n' | "$work/root/usr/bin/docview-mkdoc" -C "$work"
[ "$(cat "$work/THEDOC.■≡■")" = "$(printf 'from the package\r')" ] || fail "docview-mkdoc wrote wrongly"
gzip -dc "$work/root/usr/share/man/man1/docview.1.gz" | grep -q '^\.TH DOCVIEW 1' || fail "docview(1)"
gzip -dc "$work/root/usr/share/man/man1/docview-mkdoc.1.gz" | grep -q '^\.TH DOCVIEW-MKDOC 1' ||
    fail "docview-mkdoc(1)"

# lintian, Debian's judge of packages, finds nothing, not even a pedantic
# note (what it is told to pass over is listed as overridden), but for the
# hardening notes: this tree is not built with Debian's flags (make deb's
# is).
if ! command -v lintian >/dev/null 2>&1; then
    echo "package test: all in place; lintian is not installed, so not judged (skipped)"
    exit 77
fi
lintian --pedantic --display-info "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
if grep -E '^[EWIP]: ' "$work/lintian" | grep -vq ': hardening-'; then
    fail "lintian: $(cat "$work/lintian")"
fi
echo "package test: all in place, and lintian finds nothing wrong"
