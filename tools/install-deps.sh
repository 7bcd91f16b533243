#!/bin/sh
# Installs the Debian packages that a make target needs and that are missing.
# Usage: tools/install-deps.sh GROUP...   (groups: build, test, web, fuzz, package, check)
# The web group also brings the page tests' npm tooling (package-lock.json) with npm ci.
set -eu

packages=""
web=0
for group in "$@"; do
    case "$group" in
    build) packages="$packages g++ make cmake ninja-build pkg-config qt6-base-dev libgl-dev libdeflate-dev libgif-dev libseccomp-dev" ;;
    test) packages="$packages libstorm-dev libdynamite-dev zlib1g-dev xvfb x11-apps xauth xdotool python3 pngcheck optipng
        shared-mime-info libglib2.0-bin desktop-file-utils appstream tumbler dbus-daemon
        dpkg-dev file lintian chromium python3-jsonschema imagemagick apngdis
        strace man-db librsvg2-bin" ;;
    # The page's build and its tests: Emscripten (which needs Node's acorn from
    # node-acorn), a Node to run the core under, Chromium for Playwright.
    web) packages="$packages emscripten node-acorn chromium"
        command -v node >/dev/null 2>&1 || packages="$packages nodejs"
        command -v npm >/dev/null 2>&1 || packages="$packages npm"
        web=1 ;;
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
if [ -n "$missing" ]; then
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "install-deps: please install these packages:$missing" >&2
        exit 1
    fi
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    echo "Installing:$missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

# Playwright's library alone, pinned by package-lock.json; it drives the
# system's Chromium, so no browser is downloaded.
if [ "$web" = 1 ]; then
    if [ ! -f node_modules/playwright-core/package.json ] ||
       [ package-lock.json -nt node_modules/.package-lock.json ]; then
        PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund
    fi
fi
