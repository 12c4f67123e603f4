#!/usr/bin/env bash
# Moves, archives and undoes on FAT, exFAT and NTFS volumes (loop devices, the kernel's driver where it has
# one, else FUSE), with real fonts: after each undo every font is back byte for byte with its modification
# time. Every mount and loop device is released however the trial ends. Usage: foreign_volumes.sh BUILD_DIR
set -uo pipefail

kernwell="$1/app/kernwell"
work=$(mktemp -d /var/tmp/kernwell-volumes.XXXXXX)
mounts=()
loops=()
failures=0

release() {
  local m l
  for m in "${mounts[@]}"; do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null
  done
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null; done
  rm -rf "$work"
}
trap release EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL [$volume_kind] $*" >&2
  failures=$((failures + 1))
}

need() {
  command -v "$1" >/dev/null || { echo "foreign_volumes: $1 is missing (scripts/setup installs it)" >&2; exit 1; }
}
for tool in mkfs.vfat mkfs.exfat mkfs.ntfs fusefat mount.exfat-fuse ntfs-3g losetup; do need "$tool"; done

kernel_has() { grep -qw "$1" /proc/filesystems || modprobe -q "$1" 2>/dev/null && grep -qw "$1" /proc/filesystems; }

# Makes a 64 MiB volume of the kind, attaches and mounts it at $vol (no subshell: the lists of what to release
# must see it).
volume() {
  local kind=$1 image="$work/$1.img" point="$work/$1"
  truncate -s 64M "$image" && mkdir -p "$point"
  case $kind in
    vfat) mkfs.vfat -F 32 "$image" >/dev/null ;;
    exfat) mkfs.exfat "$image" >/dev/null ;;
    ntfs) mkfs.ntfs -F -Q "$image" >/dev/null 2>&1 ;;
  esac || return 1
  local loop
  loop=$(losetup -f --show "$image") || return 1
  loops+=("$loop")
  case $kind in
    vfat) if kernel_has vfat; then mount -t vfat "$loop" "$point"; else fusefat -o rw+ "$loop" "$point" >/dev/null 2>&1; fi ;;
    exfat) if kernel_has exfat; then mount -t exfat "$loop" "$point"; else mount.exfat-fuse "$loop" "$point" >/dev/null 2>&1; fi ;;
    ntfs) ntfs-3g -o windows_names "$loop" "$point" >/dev/null 2>&1 ;;
  esac || return 1
  mounts+=("$point")
  vol=$point
}

# Real fonts chosen by name from packages that scripts/setup installs.
fixture_fonts=(
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
  /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf
  /usr/share/fonts/truetype/freefont/FreeSerif.ttf
  /usr/share/fonts/truetype/freefont/FreeMonoBold.ttf
)

# Copies the fixture fonts into folder with times on even seconds (FAT keeps two-second steps; both times are
# set at once, since exfat-fuse ignores a change of one alone).
place_fonts() {
  mkdir -p "$1"
  local font n=0
  for font in "${fixture_fonts[@]}"; do
    cp "$font" "$1/" && touch -d "@$((1600000000 + 2 * n))" "$1/$(basename "$font")"
    n=$((n + 1))
  done
}

# name size mtime sha256 for each font in folder, sorted: what must come back after an undo.
state_of() {
  local f
  for f in "$1"/*; do
    [ -f "$f" ] && printf '%s %s %s %s\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(stat -c %Y "$f")" \
      "$(sha256sum <"$f" | cut -d' ' -f1)"
  done | sort
}

# Bytes only, for a volume whose driver does not keep the times it is given.
content_of() { state_of "$1" | cut -d' ' -f1,2,4; }

# fusefat stamps a file with the time the kernel releases it, after whatever was set: bytes only there.
keeps_times() { [ "$(findmnt -n -o FSTYPE --target "$1")" != fuse.fusefat ]; }

paths_in() { local f; for f in "$1"/*; do printf '%s\n' "$f"; done; }

kw() { HOME="$home" "$kernwell" "$@" --json >"$work/last.json" 2>"$work/last.err"; }

# Answers from the last command's OperationResult.
field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$work/last.json" "$1"; }

expect_done() {
  local what=$1 count=$2
  if [ "$(field failed_count 2>/dev/null)" != 0 ] || [ "$(field processed_count 2>/dev/null)" != "$count" ]; then
    fail "$what: $(cat "$work/last.json" "$work/last.err")"
    return 1
  fi
}

# Compares a folder with the state it had; the times too where every volume involved keeps them.
expect_back() {
  local folder=$1 before=$2 with_times=$3
  if [ "$with_times" = yes ]; then
    [ "$(state_of "$folder")" = "$before" ] || fail "$4: not back as it was: $(diff <(echo "$before") <(state_of "$folder"))"
  else
    [ "$(content_of "$folder")" = "$(echo "$before" | cut -d' ' -f1,2,4)" ] || fail "$4: the bytes did not come back"
  fi
}

trial() {
  volume_kind=$1
  volume "$volume_kind" || { fail "cannot make and mount the volume"; return; }
  local times=yes
  keeps_times "$vol" || { times=no; echo "[$volume_kind] fusefat does not keep the times it is given: bytes only"; }
  home="$work/home-$volume_kind"
  mkdir -p "$home/Documents"

  # A move to the volume, then undo.
  place_fonts "$home/fonts"
  local before
  before=$(state_of "$home/fonts")
  mapfile -t sources < <(paths_in "$home/fonts")
  kw extract --move --by flat --to "$vol/export" "${sources[@]}"
  expect_done "move to the volume" "${#sources[@]}" &&
    { [ -z "$(ls "$home/fonts")" ] || fail "move to the volume: sources still there"; }
  [ "$(content_of "$vol/export")" = "$(echo "$before" | cut -d' ' -f1,2,4)" ] || fail "move to the volume: copies differ"
  kw undo
  expect_done "undo of the move to the volume" "${#sources[@]}"
  expect_back "$home/fonts" "$before" "$times" "undo of the move to the volume"

  # A move from the volume, then undo.
  place_fonts "$vol/fonts"
  before=$(state_of "$vol/fonts")
  mapfile -t sources < <(paths_in "$vol/fonts")
  kw extract --move --by flat --to "$home/export" "${sources[@]}"
  expect_done "move from the volume" "${#sources[@]}" &&
    { [ -z "$(ls "$vol/fonts")" ] || fail "move from the volume: sources still there"; }
  kw undo
  expect_done "undo of the move from the volume" "${#sources[@]}"
  expect_back "$vol/fonts" "$before" "$times" "undo of the move from the volume"

  # An archive on the volume whose snapshot folder lies on the volume too (Documents on a stick).
  home="$vol/home"
  mkdir -p "$home/Documents"
  before=$(state_of "$vol/fonts")
  mapfile -t sources < <(paths_in "$vol/fonts")
  kw duplicates archive --to "$vol/archive" "${sources[@]}"
  expect_done "archive on the volume" "${#sources[@]}" &&
    { [ -z "$(ls "$vol/fonts")" ] || fail "archive on the volume: sources still there"; }
  kw undo
  expect_done "undo of the archive on the volume" "${#sources[@]}"
  expect_back "$vol/fonts" "$before" "$times" "undo of the archive on the volume"
  HOME="$home" "$kernwell" history >"$work/history.txt" 2>&1
  grep -q "No rollback snapshots" "$work/history.txt" || fail "history after the last undo: $(cat "$work/history.txt")"

  # A name the volume refuses (NTFS mounted for Windows names: no ':') is named as such, and its source stays.
  if [ "$volume_kind" = ntfs ]; then
    mkdir -p "$work/odd"
    cp "${fixture_fonts[0]}" "$work/odd/a:b.ttf"
    kw extract --move --by flat --to "$vol/odd" "$work/odd/a:b.ttf"
    grep -q "does not accept the name a:b.ttf" "$work/last.json" || fail "a refused name: $(cat "$work/last.json")"
    [ -f "$work/odd/a:b.ttf" ] || fail "a refused name: the source is gone"
  fi
}

[ -x "$kernwell" ] || { echo "foreign_volumes: no program at $kernwell" >&2; exit 1; }
for kind in vfat exfat ntfs; do trial "$kind"; done
if ((failures)); then
  echo "foreign_volumes: $failures checks failed" >&2
  exit 1
fi
echo "foreign_volumes: moves, archives and undos on vfat, exfat and ntfs came back whole"
