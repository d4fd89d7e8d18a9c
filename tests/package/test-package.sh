#!/usr/bin/env bash
# The Debian package as a user gets it. Builds it from a build folder (scripts/package.sh), checks
# its metadata and contents and what lintian, man, appstreamcli and desktop-file-validate say of it,
# installs it with apt-get, runs the installed programs from /usr/bin (a probe, a conversion, the
# window on a private display read through the accessibility bus), then removes it and checks that
# none of its files is left.
# It installs into the system, so it needs root (or sudo) and must not run beside the other tests,
# which use the build folder's programs: scripts/test.sh runs it as a step of its own.
#   tests/package/test-package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "$root" && realpath "${1:-build}")
samples=${VANTARO_REALMEDIA_DIR:-$root/../shared/testdata/realmedia}
sample=$(realpath "$samples/rv30-cook-176x144.rm")
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "test-package.sh: $*" >&2
  exit 1
}
# Runs a check and fails with what it printed when the check fails or prints to standard error.
quiet() {
  local what=$1 errors
  shift
  errors=$("$@" 2>&1 >/dev/null) || fail "$what failed: $errors"
  [ -z "$errors" ] || fail "$what warned: $errors"
}

# The test would replace a Vantaro installed on this machine and then remove it.
if dpkg-query -W -f='${db:Status-Abbrev}' vantaro 2>/dev/null | grep -q '^i'; then
  fail "a vantaro package is installed on this machine; remove it before running this test"
fi
[ ! -e /usr/bin/vantaro ] && [ ! -e /usr/bin/vantaro-cli ] || fail "a Vantaro is installed in /usr/bin"

work=$(mktemp -d)
installed=0
finish() {
  if [ $installed = 1 ]; then $SUDO apt-get remove --purge -y -qq vantaro >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap finish EXIT

deb=$("$root/scripts/package.sh" "$dir" 2>"$work/package.log") || { cat "$work/package.log" >&2; fail "no package"; }
echo "package: $deb"
version=$(dpkg-deb -f "$deb" Version)

# Metadata: the libraries come from the programs' links, with nothing of the build tools.
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = vantaro ] || fail "the package is not named vantaro"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libavcodec59 libavformat59 libswscale6 libswresample4 libopencore-amrnb0 libmpv2 libqt6widgets6 \
              libqt6openglwidgets6 libqt6dbus6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] || fail "Depends lacks $needed: $depends"
done
[[ $depends != *-dev* ]] || fail "Depends names a development package: $depends"

# Contents: exactly these files (folders aside), owned by root.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/contents"
grep -v '^d' "$work/contents" | awk '{ print $3 }' | sort >"$work/files"
diff -u - "$work/files" <<'FILES' || fail "the package's files are not the expected ones"
./usr/bin/vantaro
./usr/bin/vantaro-cli
./usr/share/applications/vantaro.desktop
./usr/share/bash-completion/completions/vantaro-cli
./usr/share/doc/vantaro/changelog.gz
./usr/share/doc/vantaro/copyright
./usr/share/icons/hicolor/scalable/apps/vantaro.svg
./usr/share/man/man1/vantaro-cli.1.gz
./usr/share/man/man1/vantaro.1.gz
./usr/share/metainfo/com.kelbrin.Vantaro.metainfo.xml
./usr/share/vantaro/help.html
FILES
if awk '$2 != "root/root"' "$work/contents" | grep -q .; then fail "files not owned by root: $(cat "$work/contents")"; fi

# What Debian's and the desktop's tools say of the files as packed.
lintian --fail-on error "$deb" || fail "lintian found errors"
dpkg-deb -x "$deb" "$work/root"
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
  quiet "man on $(basename "$page")" env MANWIDTH=80 man --warnings -E UTF-8 -l "$page"
done
appstreamcli validate --no-net "$work/root/usr/share/metainfo/com.kelbrin.Vantaro.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"
quiet "desktop-file-validate" desktop-file-validate "$work/root/usr/share/applications/vantaro.desktop"
zcat "$work/root/usr/share/doc/vantaro/changelog.gz" | head -1 | grep -q "^vantaro ($version) " ||
  fail "the changelog's latest entry is not version $version"

# Installed as a user installs it; the paths it brings that were not here before must go with it.
while read -r path; do
  [ -e "${path#.}" ] || echo "${path#.}"
done < <(awk '{ print $3 }' "$work/contents" | sed 's|/$||' | grep -v '^\.$') >"$work/new-paths"
installed=1
$SUDO apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get could not install the package"; }

# The installed programs, from /usr/bin.
[ "$(/usr/bin/vantaro-cli --version)" = "vantaro-cli $version" ] || fail "vantaro-cli --version: $(/usr/bin/vantaro-cli --version)"
# Both answer without a display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/vantaro --version)" = "vantaro $version" ] ||
  fail "vantaro --version: $(env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/vantaro --version 2>&1)"
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/vantaro --help | grep -q '^Usage: vantaro \[FILE|FOLDER\]\.\.\.$' ||
  fail "vantaro --help does not show its usage"
probe=$(/usr/bin/vantaro-cli --probe "$sample")
[ "$probe" = "$(printf '%s\t176x144\t15\t00:00:06' "$sample")" ] || fail "vantaro-cli --probe: $probe"

mkdir "$work/out"
result=$(/usr/bin/vantaro-cli --profile "MP4 - MPEG4 Video (*.mp4)" --out "$work/out" "$sample")
output=$work/out/rv30-cook-176x144.mp4
[ "$result" = "$(printf '%s\tDone\t%s' "$sample" "$output")" ] || fail "the conversion said: $result"
streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 "$output")
[ "$streams" = "$(printf 'mpeg4,video,176,144\naac,audio')" ] || fail "the output holds: $streams"
decoded=$(ffmpeg -nostdin -v error -i "$output" -f null - 2>&1) && [ -z "$decoded" ] ||
  fail "the output does not decode cleanly: $decoded"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$output")
awk -v d="$duration" 'BEGIN { exit !(d > 5.5 && d < 7) }' || fail "the output lasts $duration s, not the sample's 6 s"

# man finds the installed pages, and the completion offers the installed program's profiles.
quiet "man vantaro-cli" env MANWIDTH=80 man --warnings -E UTF-8 vantaro-cli
quiet "man vantaro" env MANWIDTH=80 man --warnings -E UTF-8 vantaro
completed=$(env PATH=/usr/bin:/bin bash -c 'source /usr/share/bash-completion/completions/vantaro-cli
  COMP_WORDS=(vantaro-cli --profile WMA); COMP_CWORD=2; _vantaro_cli; printf "%s\n" "${COMPREPLY[@]}"')
[ "$completed" = 'WMA\ -\ Windows\ Media\ Audio\ \(\*.wma\)' ] || fail "completing --profile WMA gave: $completed"

"$root/tests/e2e/desktop-session.sh" /usr/bin/python3 -B "$root/tests/package/installed_window.py" \
  /usr/bin/vantaro "$sample" || fail "the installed window failed"

# Removed, nothing of it stays.
$SUDO apt-get remove --purge -y -qq vantaro >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get could not remove the package"; }
installed=0
left=$(while read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$work/new-paths")
[ -z "$left" ] || fail "left behind after removal: $left"
echo "test-package.sh: the package builds, installs, works from /usr/bin and removes cleanly"
