#!/usr/bin/env bash
# issue_docs_test.sh TOOL PAGE COMPLETION: every command that `TOOL --help`
# lists has a section in the manual page PAGE (roff, gzipped or not) and is
# offered by the bash completion COMPLETION, which also offers every option
# that the command's own --help lists. The page must render without a
# warning. Every failure names what failed; the exit status is 1 then.
set -euo pipefail
tool=$1 page=$2 completion=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The commands and each one's long options, as the tool's help gives them.
commands=$("$tool" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }')
[[ -n $commands ]] || { echo "FAIL: $tool --help lists no commands" >&2; exit 1; }
options_of() {
  "$tool" "$1" --help | awk '/^Options:/ { on = 1; next } on && /^$/ { on = 0 } on && /^  -/ { print $1 }' |
    tr ',' '\n' | grep -e '^--' | grep -vx -e '--help'
}

# The page as roff and as rendered text.
if [[ $page == *.gz ]]; then roff=$(zcat "$page"); else roff=$(cat "$page"); fi
if command -v man >/dev/null; then
  err=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
  [[ -z $err ]] || fail "man -l $page warns: $err"
else
  echo "note: man is not installed; the page's rendering is not tried"
fi

# What the completion offers for the words of a command line, the last one
# being completed. With bash-completion installed its own helpers run;
# without it the two the completion calls are stood in for, enough for
# words and options (files are not offered then).
complete_words() {
  bash -c '
    if [ -f /usr/share/bash-completion/bash_completion ]; then
      source /usr/share/bash-completion/bash_completion
    else
      _init_completion() {
        words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD
        cur=${words[cword]}; prev=${words[cword - 1]}
      }
      _filedir() { :; }
    fi
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    f=$(complete -p "$1" | sed "s/.*-F \([^ ]*\).*/\1/")
    "$f" "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@"
}
program=$(basename "$tool")
bash -c 'source "$0"; complete -p "$1"' "$completion" "$program" >/dev/null ||
  fail "$completion does not register a completion for $program"

offered=$(complete_words "$program" "")
for command in $commands; do
  # A section of COMMANDS starts with the command in bold at the margin
  # and runs to the next one; it names each option of the command.
  section=$(start="\\fB$command\\fR" awk '
    index($0, ENVIRON["start"]) == 1 { on = 1; print; next }
    on && /^\\fB[a-z]/ { on = 0 }
    on && /^\.SH/ { on = 0 }
    on { print }' <<<"$roff")
  [[ -n $section ]] || fail "the manual page has no section for $command"
  grep -qx -e "$command" <<<"$offered" || fail "the completion does not offer the command $command"
  wanted=$(options_of "$command")
  got=$(complete_words "$program" "$command" --)
  for option in $wanted; do
    grep -qx -e "$option" <<<"$got" || fail "the completion of $command does not offer $option"
    grep -qF -e "\\fB$option\\fR" <<<"$section" ||
      fail "the manual page's section for $command does not name $option"
  done
  # The completion offers nothing the command does not take.
  for option in $got; do
    [[ $option == --help ]] || grep -qx -e "$option" <<<"$wanted" ||
      fail "the completion of $command offers $option, which $command --help does not list"
  done
done
# An option of one command is not offered after another one.
[[ $(complete_words "$program" search --ex) == --exact ]] || fail "search --ex does not complete"
[[ -z $(complete_words "$program" check --ex) ]] || fail "check --ex offers an option of search"
# Every exit code of the tool's help, and of each command's, is in the
# page's EXIT STATUS.
status=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH/p' <<<"$roff")
exit_codes() { awk '/^Exit codes:/ { on = 1; next } on && /^  [0-9]/ { print $1 }'; }
for code in $("$tool" --help | exit_codes); do
  grep -q "^\\\\fB$code\\\\fR" <<<"$status" || fail "the manual page's EXIT STATUS lacks $code"
done
for command in $commands; do
  codes=$("$tool" "$command" --help | exit_codes)
  [[ -n $codes ]] || fail "$command --help lists no exit codes"
  for code in $codes; do
    grep -q "^\\\\fB$code\\\\fR" <<<"$status" ||
      fail "the manual page's EXIT STATUS lacks $code, which $command --help gives"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "the manual page and the completion cover: $(echo $commands)"
