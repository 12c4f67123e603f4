#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, validates the desktop files and runs the installed program.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$prefix" "$home"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
app_id=com.brisvane.Kernwell
module=$(cd "$prefix" && find lib -path '*/kernwell/kernwell-window.so')
[ -n "$module" ] && [ "$(wc -l <<<"$module")" = 1 ] || fail "no single window module under lib/: $module"
for f in bin/kernwell "share/applications/$app_id.desktop" \
  "share/metainfo/$app_id.metainfo.xml" "share/icons/hicolor/scalable/apps/$app_id.svg" \
  share/man/man1/kernwell.1.gz share/doc/kernwell/copyright share/doc/kernwell/changelog.gz share/bash-completion/completions/kernwell share/zsh/vendor-completions/_kernwell \
  share/fish/vendor_completions.d/kernwell.fish; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 48 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done

desktop=$prefix/share/applications/$app_id.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
grep -qx "StartupWMClass=$app_id" "$desktop" || fail "StartupWMClass is not the app id"
grep -qx "Icon=$app_id" "$desktop" || fail "Icon is not the app id"
metainfo_check=$(appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
  fail "appstreamcli: $metainfo_check"
# Pedantic remarks fail too, except the capital letter of the app id, which the app id itself carries.
remarks=$(grep -E '^[EWIP]: ' <<<"$metainfo_check" | grep -vx "P: $app_id:[0-9]*: cid-contains-uppercase-letter $app_id" || true)
[ -z "$remarks" ] || fail "appstreamcli remarks: $remarks"

version=$("$build/app/kernwell" --version)
[ "$("$prefix/bin/kernwell" --version)" = "$version" ] || fail "the installed program gives another version"
grep -q "release version=\"${version#kernwell }\"" "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo's release is not $version"
changelog_version=$(zcat "$prefix/share/doc/kernwell/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "${version#kernwell }" ] || fail "the changelog's version is $changelog_version"
man_text=$(MANWIDTH=200 man -l "$prefix/share/man/man1/kernwell.1.gz" 2>/dev/null)
for word in scan extract duplicates corrupted sort undo history invoke --to --move --by --all-unused --all --in \
  --dry-run --json --yes --help --version --automation "${version#kernwell }"; do
  grep -qe "$word" <<<"$man_text" || fail "the man page does not name $word"
done
# Every command of the table with the keys of its arguments, as invoke --help lists them.
man_words=$(tr -s ' ' <<<"$man_text")
while read -r line; do
  grep -qF -- "$line" <<<"$man_words" || fail "the man page lacks the invoke entry: $line"
done < <("$build/app/kernwell" invoke --help | sed -n 's/^  \(cmd_[a-z_]*\) *\(.*\)$/\1 \2/p' | sed 's/ *$//; s/ \{1,\}/ /g')
bash -c "source /usr/share/bash-completion/bash_completion; source '$prefix/share/bash-completion/completions/kernwell';
  COMP_WORDS=(kernwell dup); COMP_CWORD=1; COMP_LINE='kernwell dup'; COMP_POINT=12; _kernwell; [ \"\${COMPREPLY[*]}\" = duplicates ]" ||
  fail "bash completion does not complete 'dup'"

# The installed program scans real fonts from its own prefix.
fonts=/usr/share/fonts/truetype/dejavu
report=$(env HOME="$home" "$prefix/bin/kernwell" scan "$fonts" --json)
count=$(python3 -c 'import json,sys; print(json.load(sys.stdin)["total_fonts"])' <<<"$report")
expected=$(find "$fonts" -name '*.ttf' | wc -l)
[ "$count" = "$expected" ] || fail "the installed scan found $count fonts, not $expected"

# Moved elsewhere, the tree still finds its window module: without a display the window fails after loading it.
mv "$prefix" "$prefix.moved" && prefix=$prefix.moved
trap 'rm -rf "$prefix" "$home"' EXIT
err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$prefix/bin/kernwell" 2>&1 >/dev/null) && fail "the window opened without a display"
grep -q "cannot load the window module" <<<"$err" && fail "the moved tree lost its window module: $err"
grep -q "error while running Kernwell" <<<"$err" || fail "unexpected failure: $err"
rm "$prefix/$module"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$prefix/bin/kernwell" 2>&1 >/dev/null) && fail "no module, yet success"
grep -q "cannot load the window module" <<<"$err" || fail "a missing module is not reported: $err"
echo "installed tree OK"
