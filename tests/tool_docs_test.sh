#!/usr/bin/env bash
# tool_docs_test.sh TOOL MAN_PAGE COMPLETION: the manual page names every subcommand, and the
# completion offers the tool's subcommands, a subcommand's options and an option's values.
set -euo pipefail
tool=$1 man_page=$2 completion=$3
failures=0
expect() {  # expect DESCRIPTION EXPECTED ACTUAL
  if [[ $2 != "$3" ]]; then
    echo "FAILED: $1: expected '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

source "$completion"
subcommands=$(_vyr_package_subcommands "$tool")
[[ -n $subcommands ]] || { echo "FAILED: no subcommands in the tool's help"; exit 1; }
for subcommand in $subcommands; do
  grep -q "^\.SS $subcommand\$" "$man_page" || expect "man page section" "$subcommand" "missing"
  # The subcommand's section shows each of its options.
  section=$(awk -v name=".SS $subcommand" '$0 == name { on = 1; next } /^\.S[SH] / { on = 0 } on' "$man_page")
  for option in $("$tool" "$subcommand" --help | _vyr_package_help_options); do
    grep -qF -- "$option" <<<"$section" || expect "man page option of $subcommand" "$option" "missing"
  done
done

complete_words() {  # prints the completions of the command line "$@" (the last word is completed)
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _vyr_package
  echo "${COMPREPLY[*]}"
}
expect "subcommands" "$(echo $subcommands)" "$(complete_words "")"
expect "subcommand prefix" "to-json" "$(complete_words to)"
expect "options of report" "--top" "$(complete_words report model.report --t)"
expect "values of --format" "table trace" "$(complete_words report --format t)"
expect "options of tile-image" "--pad-to-window" "$(complete_words tile-image model.vpkg --pa)"
expect "options of validate" "--json" "$(complete_words validate --j)"
expect "values of --log-level" "warn" "$(complete_words --log-level w)"
expect "log level after a subcommand" "warn" "$(complete_words validate --log-level w)"
exit $((failures > 0))
