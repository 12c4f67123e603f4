#!/usr/bin/env bash
# The bash and fish completions offer the same words for the same command lines (fish's descriptions
# aside); the zsh completion at least parses.
set -euo pipefail
data=$1/data/completions
fail() { echo "FAIL: $*" >&2; exit 1; }
for shell in bash fish zsh; do command -v "$shell" >/dev/null || fail "$shell is not installed (scripts/setup installs it)"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Each case: the command line typed so far, then the words expected, sorted and space-separated.
cases=(
  "kernwell dup|duplicates"
  "kernwell his|history"
  "kernwell hi|hidden hide history"
  "kernwell show --|--all --dry-run --help --json"
  "kernwell hide --f|--family"
  "kernwell extract --by |family flat language language_family"
  "kernwell sort --by |family language language_family"
  "kernwell corrupted r|remove"
  "kernwell undo --|--dry-run --help --json --snapshot"
  "kernwell history --|--help --json"
  "kernwell scan --|--help --json"
  "kernwell extract --a|--all-unused"
  "kernwell duplicates archive --y|--yes"
  "kernwell invoke cmd_sc|cmd_scan_fonts"
)

bash_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$0"
    line=$1; read -ra COMP_WORDS <<<"$line"; [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=$line; COMP_POINT=${#line}
    _kernwell; printf "%s\n" "${COMPREPLY[@]}"' "$data/kernwell.bash" "$1" | sort | xargs
}
fish_words() {
  fish -c 'source $argv[1]; complete -C $argv[2]' "$data/kernwell.fish" "$1" | cut -f1 | sort | xargs
}

for c in "${cases[@]}"; do
  line=${c%%|*}
  expected=${c#*|}
  [ "$(bash_words "$line")" = "$expected" ] || fail "bash completes '$line' to '$(bash_words "$line")', not '$expected'"
  [ "$(fish_words "$line")" = "$expected" ] || fail "fish completes '$line' to '$(fish_words "$line")', not '$expected'"
done
zsh -n "$data/_kernwell" || fail "the zsh completion does not parse"
echo "completions OK"
