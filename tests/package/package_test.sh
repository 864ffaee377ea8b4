#!/usr/bin/env bash
# package_test.sh BUILD_DIR: builds the .deb of BUILD_DIR into a scratch
# folder, runs lintian on it, unpacks it into a fresh root and tries what
# it installed. Every failure names what failed; the exit status is 1 then.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/foliant-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for tool in cpack lintian dpkg-deb desktop-file-validate appstreamcli update-mime-database \
    update-desktop-database xdg-mime mimetype man; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (./dev package installs it)" >&2; exit 1; }
done
[ -f /usr/share/bash-completion/bash_completion ] ||
  { echo "FAIL: bash-completion is not installed (./dev package installs it)" >&2; exit 1; }

# --- the package ---
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(echo "$work"/deb/foliant_*.deb)
[ -f "$deb" ] || { echo "FAIL: no .deb in $work/deb" >&2; exit 1; }
if lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
  pass "lintian: no errors"
else
  cat "$work/lintian.log" >&2
  fail "lintian reports errors"
fi
depends=$(dpkg-deb -f "$deb" Depends)
# libarchive and nettle are loaded when first needed: dpkg-shlibdeps sees
# neither, the package names both itself.
for lib in libsdl2-2.0-0 libpng16-16 libc6 libarchive13 libnettle8; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
# libxmp is compiled in from Debian's source (the kit's loaders only): the
# package needs no libxmp4 and names the source it embeds.
[[ $depends != *libxmp* ]] || fail "Depends names libxmp, which the programs embed: $depends"
built_using=$(dpkg-deb -f "$deb" Built-Using)
[[ $built_using =~ ^libxmp\ \(=\ [0-9][^\)]*\)$ ]] && pass "Built-Using: $built_using" ||
  fail "Built-Using does not name the libxmp source: '$built_using'"

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr

# --- the programs ---
xmp_version=${built_using#libxmp (= }
xmp_version=${xmp_version%)}
grep -qF "Debian's source package libxmp $xmp_version" "$usr/share/doc/foliant/copyright" ||
  fail "the copyright file does not name the embedded libxmp source"
for program in foliant foliant-window foliant-issue msetup; do
  ! objdump -p "$usr/bin/$program" | grep -q 'NEEDED.*libxmp' || fail "$program links the shared libxmp"
done
for program in foliant foliant-issue msetup; do
  out=$(env -u FOLIANT_SAMPLE_DIR "$usr/bin/$program" --version 2>&1) &&
    [[ $out == "$program "[0-9]* ]] && pass "$program --version: $out" ||
    fail "$program --version said: $out"
done
# The installed reader finds the installed sample by itself and shows
# exactly what the build tree's reader shows.
printf 'shot title\nkey esc\n' >"$work/script.txt"
mkdir -p "$work/installed" "$work/built"
if (cd "$work" && env -u FOLIANT_SAMPLE_DIR "$usr/bin/foliant" --headless \
    --script script.txt --shots installed >"$work/run.log" 2>&1); then
  pass "headless run of the installed sample"
else
  cat "$work/run.log" >&2
  fail "headless run of the installed sample"
fi
FOLIANT_SAMPLE_DIR=$build/sample-issue "$build/src/frontend/foliant" --headless \
  --script "$work/script.txt" --shots "$work/built" >/dev/null 2>&1 || true
cmp -s "$work/installed/title.png" "$work/built/title.png" ||
  fail "the installed sample's title differs from the build's"

# --- manual pages ---
for page in foliant foliant-issue msetup; do
  file=$usr/share/man/man1/$page.1.gz
  text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.err") || true
  if [[ $text == *NAME*"$page - "*SYNOPSIS* && ! -s $work/man.err ]]; then
    pass "man -l $page.1.gz"
  else
    cat "$work/man.err" >&2
    fail "man -l $page.1.gz does not render cleanly"
  fi
done
zcat "$usr/share/man/man1/foliant.1.gz" | grep -q '203' || fail "foliant(1) lacks the exit codes"

# --- desktop entry, icon, metainfo ---
desktop=$usr/share/applications/io.github.foliant.Foliant.desktop
desktop-file-validate "$desktop" && pass "desktop-file-validate" || fail "desktop-file-validate"
# Started from the menu, the reader knows it: its last words go into a box.
grep -qx 'Exec=foliant --from-desktop %f' "$desktop" || fail "the desktop entry's Exec line"
for key in 'Name\[pl\]' 'Comment\[pl\]'; do
  grep -q "^$key=." "$desktop" || fail "the desktop entry has no $key"
done
appstreamcli validate --no-net --explain "$usr/share/metainfo/io.github.foliant.Foliant.metainfo.xml" \
  >"$work/appstream.log" 2>&1 && pass "appstreamcli validate" ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x$size/apps/foliant.png
  header=$(od -An -tx1 -j12 -N12 "$png" 2>/dev/null | tr -d ' \n')
  # The IHDR chunk: its name, then the width and the height.
  printf -v want '49484452%08x%08x' "$size" "$size"
  [[ $header == "$want" ]] || fail "$png is not a ${size}x$size PNG"
done

# --- the file type: a double-click on an issue opens the reader ---
XDG_DATA_DIRS="$usr/share:/usr/share" update-mime-database "$usr/share/mime"
update-desktop-database "$usr/share/applications"
mkdir -p "$work/home/config" "$work/home/data"
mime() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
    XDG_DATA_DIRS="$usr/share:/usr/share" xdg-mime "$@"
}
# Issue files named anything, known by their launcher line, old and new.
printf '#!/usr/bin/env foliant\n# an issue\n\0\0\0' >"$work/old-launcher"
printf '#!/usr/bin/env -S foliant --\n# an issue\n\0\0\0' >"$work/new-launcher"
printf '#!/usr/bin/env bash\necho not an issue\n' >"$work/script"
cp "$usr/share/foliant/sample-issue/sample.issue" "$work/renamed.dat"
for file in old-launcher new-launcher renamed.dat; do
  type=$(mime query filetype "$work/$file")
  [[ $type == application/x-foliant-issue ]] && pass "$file: $type" || fail "$file is $type"
done
type=$(mime query filetype "$work/script")
[[ $type != application/x-foliant-issue ]] || fail "a shell script is taken for an issue"
# The launcher line is matched whole: a program whose name starts like ours is not it.
printf '#!/usr/bin/env foliant-evil\n\0\0\0' >"$work/lookalike"
type=$(mime query filetype "$work/lookalike")
[[ $type != application/x-foliant-issue ]] || fail "#!/usr/bin/env foliant-evil is taken for an issue"
printf 'just text\n' >"$work/notes.issue"  # the name alone says issue
type=$(mime query filetype "$work/notes.issue")
[[ $type == application/x-foliant-issue ]] || fail "notes.issue is $type"
default=$(mime query default application/x-foliant-issue)
[[ $default == io.github.foliant.Foliant.desktop ]] && pass "issues open with $default" ||
  fail "issues open with '$default'"

# --- bash completion ---
complete_words() {  # complete_words PROGRAM WORD...: the candidates for the last word
  local program=$1; shift
  bash -c 'source /usr/share/bash-completion/bash_completion
    source "$0/$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    f=$(complete -p "$1" | sed "s/.*-F \([^ ]*\).*/\1/"); "$f" "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf "%s\n" "${COMPREPLY[@]}"' "$usr/share/bash-completion/completions" "$program" "$program" "$@"
}
[[ $(complete_words foliant foliant --sca) == --scale ]] || fail "foliant --sca does not complete"
[[ $(complete_words foliant foliant --from) == --from-desktop ]] ||
  fail "foliant --from does not complete"
# An issue's folder: the issue and folders are offered, its tunes and setup not.
mkdir -p "$work/beside/sub"
cp "$usr/share/foliant/sample-issue/"* "$work/beside/"
offered=$(cd "$work/beside" && complete_words foliant foliant "" | sort | tr '\n' ' ')
[[ $offered == "sample.issue sub " ]] || fail "foliant completes an issue's folder as '$offered'"
[[ $(complete_words foliant-issue foliant-issue un) == unpack ]] || fail "foliant-issue un does not complete"
[[ $(complete_words msetup msetup --mode st | tr '\n' ' ') == "stereo8 stereo16 " ]] ||
  fail "msetup --mode st does not complete"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "the package installs and works"
