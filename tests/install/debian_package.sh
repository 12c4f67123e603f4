#!/usr/bin/env bash
# Builds the Debian package from the build tree with CPack, checks its control data and contents, and runs the
# program unpacked from it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
debs=("$work"/kernwell_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no single kernwell_*.deb: ${debs[*]}"
deb=${debs[0]}
version=$("$build/app/kernwell" --version)
version=${version#kernwell }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), program $version"
[ "$(dpkg-deb -f "$deb" Package)" = kernwell ] || fail "package name"
# The long description is one paragraph: no line that package managers would show verbatim.
description=$(dpkg-deb -f "$deb" Description)
[ "$(sed 1d <<<"$description" | grep -c '^ [^ ]')" = "$(sed 1d <<<"$description" | wc -l)" ] &&
  [ "$(wc -l <<<"$description")" -gt 1 ] || fail "the long description is not one plain paragraph: $description"
depends=$(dpkg-deb -f "$deb" Depends)
# xdg-utils and fontconfig by hand; the libraries as dpkg-shlibdeps computed them from the two binaries.
for dep in xdg-utils fontconfig libc6 libstdc++6 libssl3 libicu72 libgtk-3-0 libwebkit2gtk-4.1-0; do
  sed 's/, /\n/g; s/ ([^)]*)//g' <<<"$depends" | grep -qxF -- "$dep" || fail "Depends lacks $dep: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/kernwell ./usr/share/applications/com.brisvane.Kernwell.desktop \
  ./usr/share/metainfo/com.brisvane.Kernwell.metainfo.xml ./usr/share/man/man1/kernwell.1.gz \
  ./usr/share/doc/kernwell/copyright ./usr/share/doc/kernwell/changelog.gz \
  ./usr/share/icons/hicolor/256x256/apps/com.brisvane.Kernwell.png; do
  grep -qx -- "$f" <<<"$contents" || fail "the package lacks $f"
done
grep -qE '^\./usr/lib/(.+/)?kernwell/kernwell-window\.so$' <<<"$contents" || fail "the package lacks the window module"
if grep -qE '^\./usr/local/|^\./(home|tmp|root)/' <<<"$contents"; then fail "files outside /usr"; fi

# Debian's own package checker: no error and no warning.
lint=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $lint"
grep -E '^[EW]: ' <<<"$lint" && fail "lintian: $lint"

dpkg-deb -x "$deb" "$work/root"
home=$work/home
mkdir -p "$home"
[ "$("$work/root/usr/bin/kernwell" --version)" = "kernwell $version" ] || fail "the packaged program's version"
count=$(env HOME="$home" "$work/root/usr/bin/kernwell" invoke cmd_scan_fonts \
  '{"customDir":"/usr/share/fonts/truetype/dejavu"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["total_fonts"])')
[ "$count" -gt 0 ] || fail "the packaged program found no fonts"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$work/root/usr/bin/kernwell" 2>&1 >/dev/null) && fail "window without display"
grep -q "cannot load the window module" <<<"$err" && fail "the packaged program does not find its module: $err"
echo "Debian package OK: $(basename "$deb")"
