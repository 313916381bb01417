#!/bin/sh
# Installs the Debian packages of a list (one a line, # comments; by default
# debian-packages.txt) that are not installed yet. Quiet when everything is
# there; uses sudo when not run as root.
#
# A package may name its architecture (wine32:i386); a foreign architecture
# that dpkg does not know yet is added before the install. A package without
# one is wanted for the machine's own architecture (or is an "all" package).
#
#   tools/install-packages.sh [LIST]
set -eu
list="${1:-$(dirname "$0")/../debian-packages.txt}"
native=$(dpkg --print-architecture)

# True when PACKAGE is installed for ARCH. dpkg-query prints one line per
# installed architecture of a package, so each line is checked on its own.
is_installed() {
    dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$1" 2>/dev/null |
        grep -Eq "^($2|all) installed\$"
}

missing=""
new_arches=""
for entry in $(grep -v '^[[:space:]]*#' "$list" | tr -s ' \t' '\n\n'); do
    case "$entry" in
        *:*) pkg=${entry%%:*} arch=${entry#*:} ;;
        *) pkg=$entry arch=$native ;;
    esac
    is_installed "$pkg" "$arch" && continue
    missing="$missing $entry"
    if [ "$arch" != "$native" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        case " $new_arches " in *" $arch "*) ;; *) new_arches="$new_arches $arch" ;; esac
    fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for arch in $new_arches; do
    $sudo dpkg --add-architecture "$arch"
done
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
