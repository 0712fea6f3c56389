#!/usr/bin/env bash
# The manual page of a program with commands shows every command's own help (its usage line and each of its
# options) and an example of each command.
#   man_page_commands_test.sh PAGE PROGRAM        exit 77 (skipped) when man is missing
set -euo pipefail
page="$1"
program="$2"
if ! command -v man >/dev/null; then
  echo "man is missing: the manual page test is skipped"
  exit 77
fi
text="$(MANWIDTH=200 man -l "$page" 2>/dev/null)"
examples="$(sed -n '/^EXAMPLES/,/^[A-Z]/p' <<<"$text")"
status=0
commands="$("$program" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p' | grep -vx help)"
for command in $commands; do
  usage="$("$program" help "$command" | head -1)"
  if ! grep -qF -- "$usage" <<<"$text"; then
    echo "FAIL: $page lacks the usage of $command: $usage"
    status=1
  fi
  # Each option line of the command's help ("  --name ..." or "  -o, --output ...").
  while read -r option; do
    if ! grep -qF -- "$option" <<<"$text"; then
      echo "FAIL: $page lacks the option $option of $command"
      status=1
    fi
  done < <("$program" help "$command" | sed -n 's/^  \(-[-a-z0-9,]*\).*/\1/p')
  if ! grep -qE -- "^ +$(basename "$program") .*\\b$command\\b" <<<"$examples"; then
    echo "FAIL: $page has no example of $command"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "every command of $(basename "$program") is in $page with its options and an example"
exit $status
