#!/bin/sh
# Prints the Depends of BINARY's shared libraries, read from the .debs in
# ARCHIVES that its sysroot was extracted from: each library the binary needs
# is looked up in the .debs' file lists, and the shlibs entry of its package
# names the package and the lowest version that provides it.
set -eu
binary=$1
archives=$2
readelf=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
listing=$work/listing
for deb in "$archives"/*.deb; do
    dpkg-deb -c "$deb" | awk -v deb="$deb" '{ print $6, deb }'
done >"$listing"

"$readelf" -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$work/needed"
while read -r soname; do
    deb=$(awk -v file="/$soname" '$1 ~ "/lib/" && substr($1, length($1) - length(file) + 1) == file { print $2; exit }' "$listing")
    if [ -z "$deb" ]; then
        echo "library-depends: no package of the sysroot holds $soname" >&2
        exit 1
    fi
    # libfoo.so.6 is "libfoo 6" in shlibs, libfoo-1.0.so (no number after .so) "libfoo 1.0".
    case $soname in
        *.so.*) name=${soname%%.so.*} version=${soname#*.so.} ;;
        *) name=${soname%-*} version=${soname##*-}; version=${version%.so} ;;
    esac
    entry=$(dpkg-deb -I "$deb" shlibs 2>/dev/null | awk -v n="$name" -v v="$version" '$1 == n && $2 == v { $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }')
    if [ -n "$entry" ]; then
        echo "$entry"
    else
        dpkg-deb -f "$deb" Package
    fi
done <"$work/needed" >"$work/depends"
sort -u "$work/depends" | paste -sd, | sed 's/,/, /g'
