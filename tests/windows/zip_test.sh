#!/bin/sh
# The zip for Windows users as make windows leaves it:
# zip_test.sh ZIP BUILT_EXE LICENSE README_SOURCE OBJCOPY OBJDUMP.
# Its docview.exe is the built one without symbols; LICENSE and README.txt
# are the repository's with CR LF line ends; the sample document is there
# under its name.
set -eu
zip=$1 built=$2 licence=$3 readme=$4 objcopy=$5 objdump=$6
fail() {
    echo "zip_test: $*" >&2
    exit 1
}
[ -f "$zip" ] || fail "no $zip: make windows makes it"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && LC_ALL=C.UTF-8 cmake -E tar xf "$zip")
dir="$work/docview"
# The same code and data as the built one (stripping writes a new time
# into the header, so the files themselves differ).
for section in .text .rdata .data; do
    "$objcopy" -O binary -j "$section" "$built" "$work/built$section"
    "$objcopy" -O binary -j "$section" "$dir/docview.exe" "$work/zipped$section"
    cmp -s "$work/built$section" "$work/zipped$section" ||
        fail "docview.exe's $section is not the built program's"
done
if "$objdump" -h "$dir/docview.exe" | grep -q -e '\.debug' -e '\.stab'; then
    fail "docview.exe keeps debugging sections"
fi
# Every line of a text ends with CR LF, and without the CRs it is the
# repository's.
crlf_copy() {
    [ -f "$1" ] || fail "no $(basename "$1") in the zip"
    if tr -d '\r' <"$1" | cmp -s - "$2"; then :; else fail "$(basename "$1") is not $2"; fi
    lines=$(wc -l <"$1")
    crs=$(grep -c "$(printf '\r')\$" "$1" || true)
    [ "$lines" -eq "$crs" ] || fail "$(basename "$1"): $crs of $lines lines end with CR LF"
}
crlf_copy "$dir/LICENSE" "$licence"
crlf_copy "$dir/README.txt" "$readme"
[ -f "$dir/THEDOC.$(printf '\342\226\240\342\211\241\342\226\240')" ] || fail "no sample document"
size=$(wc -c <"$dir/docview.exe")
echo "zip_test: docview.exe is $size bytes, stripped; LICENSE and README.txt in CR LF"
