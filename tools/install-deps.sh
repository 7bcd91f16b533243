#!/bin/sh
# Installs the Debian packages that a make target needs and that are missing.
# Usage: tools/install-deps.sh GROUP...   (groups: build, test, fuzz, package, check)
set -eu

packages=""
for group in "$@"; do
    case "$group" in
    build) packages="$packages g++ make cmake ninja-build pkg-config qt6-base-dev libgl-dev libdeflate-dev libgif-dev libseccomp-dev" ;;
    test) packages="$packages libstorm-dev libdynamite-dev zlib1g-dev xvfb x11-apps xauth xdotool python3 pngcheck optipng
        shared-mime-info libglib2.0-bin desktop-file-utils appstream tumbler dbus-daemon
        dpkg-dev file lintian chromium python3-jsonschema imagemagick apngdis
        strace man-db librsvg2-bin" ;;
    package) packages="$packages dpkg-dev file" ;;
    fuzz) packages="$packages clang libfuzzer-14-dev libclang-rt-14-dev" ;;
    check) packages="$packages clang-format python3 git" ;;
    *) echo "install-deps: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -n "$missing" ] || exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "install-deps: please install these packages:$missing" >&2
    exit 1
fi
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
