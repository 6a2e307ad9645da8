#!/usr/bin/env bash
# The shell completions parse in their shells (each shell that is present),
# and bash's offers a command's own options.
set -euo pipefail
dir=$1
bash -n "$dir/inicrypt.bash"
if command -v zsh >/dev/null; then zsh -n "$dir/_inicrypt"; fi
if command -v fish >/dev/null; then fish -n "$dir/inicrypt.fish"; fi
# shellcheck source=/dev/null
source "$dir/inicrypt.bash"
COMP_WORDS=(inicrypt dump --e); COMP_CWORD=2
_inicrypt
[[ "${COMPREPLY[*]}" == "--env" ]] || { echo "dump --e offers: ${COMPREPLY[*]}"; exit 1; }
COMP_WORDS=(inicrypt -q de); COMP_CWORD=2
_inicrypt
[[ "${COMPREPLY[*]}" == "decrypt" ]] || { echo "de offers: ${COMPREPLY[*]}"; exit 1; }
if command -v fish >/dev/null; then
  offered=$(fish -c "source $dir/inicrypt.fish; complete -C 'inicrypt encrypt --pa'")
  [[ $offered == *--pairs* ]] || { echo "fish offers: $offered"; exit 1; }
fi
echo ok
