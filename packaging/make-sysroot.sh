#!/bin/sh
# Makes a Debian 12 sysroot of ARCH in DIR for the cross build: the target's
# development packages and what the packaged binary needs to run under qemu,
# extracted (never installed) from this machine's own apt sources. The .debs
# stay in DIR/var/cache/apt/archives: the package's Depends are read from them.
# Absolute links are made relative, so they resolve inside the sysroot.
set -eu
arch=$1
dir=$2
packages=$3

sources=""
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && sources="$sources $file"
done
[ -n "$sources" ] || { echo "make-sysroot: no apt sources in /etc/apt" >&2; exit 1; }

rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
# shellcheck disable=SC2086
mmdebstrap --variant=extract --architectures="$arch" --skip=cleanup/apt/cache \
    --include="$(echo $packages | tr ' ' ',')" bookworm "$dir" $sources

find "$dir" -type l -lname '/*' | while read -r link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$dir$target")" "$link"
done

# A package's postinst would choose BLAS and LAPACK through alternatives; in
# an extracted sysroot the links to the ones there are made here.
libdir=$dir/usr/lib/$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
for lib in "$libdir"/blas/libblas.so.3 "$libdir"/lapack/liblapack.so.3; do
    if [ -e "$lib" ] && [ ! -e "$libdir/${lib##*/}" ]; then
        ln -s "${lib#"$libdir"/}" "$libdir/${lib##*/}"
    fi
done
