# bash completion for vyr-package. Subcommands, options and option values are read from the
# tool's own --help when completing, so they always match the tool being completed.

# The subcommands listed in TOOL's --help. The manual page and the tests use this too.
_vyr_package_subcommands() {
  "$1" --help 2>/dev/null | awk 'tolower($0) ~ /^subcommands:/ { on = 1; next }
                                 on && /^  [a-z]/ { print $1 } on && !/^  / { on = 0 }'
}

_vyr_package_help_options() {  # the options of one help text, one per line
  sed -n 's/^ \{1,4\}\(-[^ ]*\).*/\1/p' | tr ',' '\n' | grep '^-' | sort -u
}

_vyr_package() {
  local tool=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local subcommands help word subcommand=""
  subcommands=$(_vyr_package_subcommands "$tool")
  for word in "${COMP_WORDS[@]:1:COMP_CWORD - 1}"; do
    if [[ " ${subcommands//$'\n'/ } " == *" $word "* ]]; then
      subcommand=$word
      break
    fi
  done
  # Options of the tool itself are accepted after the subcommand too.
  help=$("$tool" --help 2>/dev/null)
  [[ -n $subcommand ]] && help+=$'\n'$("$tool" "$subcommand" --help 2>/dev/null)

  # An option with a fixed set of values shows them in its help as TYPE:{a,b,c}.
  if [[ $prev == -* ]]; then
    local values
    values=$(grep -E "(^|[ ,])$prev([ ,]|$)" <<<"$help" | sed -n 's/.*:{\([^}]*\)}.*/\1/p' | head -n 1)
    if [[ -n $values ]]; then
      mapfile -t COMPREPLY < <(compgen -W "${values//,/ }" -- "$cur")
      return
    fi
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_vyr_package_help_options <<<"$help")" -- "$cur")
  elif [[ -z $subcommand ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$subcommands" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

complete -o filenames -F _vyr_package vyr-package
