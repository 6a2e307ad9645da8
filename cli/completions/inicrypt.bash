# bash completion for inicrypt
_inicrypt() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local commands="encrypt decrypt view list get set edit rekey sample dump diff help"
  local password="--password-file --password-fd --ask-password --default-password"
  local verb="" i
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -q | --quiet) ;;
      -*) ;;
      *) verb=${words[i]}; break ;;
    esac
  done
  case $prev in
    -o | --output | --password-file | --new-password-file)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --encoding)
      COMPREPLY=($(compgen -W "cp936 utf-8 utf-16" -- "$cur"))
      return ;;
    --password-fd)
      return ;;
  esac
  if [[ -z $verb ]]; then
    COMPREPLY=($(compgen -W "$commands -q --quiet -h --help --version" -- "$cur"))
    return
  fi
  local options="-q --quiet -h --help"
  case $verb in
    encrypt) options+=" -o --output -i --in-place --raw --pairs --encoding $password" ;;
    decrypt) options+=" -o --output -i --in-place --raw --pairs --encoding --force $password" ;;
    view) options+=" --force $password" ;;
    list | get) options+=" --plain --json $password" ;;
    set) options+=" --plain --force $password" ;;
    edit) options+=" --encoding --force $password" ;;
    rekey) options+=" --new-password-file --force $password" ;;
    sample) options+=" -o --output --encoding" ;;
    dump) options+=" --plain --json --env $password" ;;
    diff) options+=" --new-password-file $password" ;;
    help) COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _inicrypt inicrypt
