# bash completion for vantaro-cli                                    -*- shell-script -*-
# Options; after --profile the profiles, asked of the program itself (vantaro-cli --list-profiles)
# so that they are always the ones it accepts; after --set the setting lists; the choices of
# --aspect and --volume; folders after --out and --keep-tree; files everywhere else.

_vantaro_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  case $prev in
    --profile)
      # A name holds spaces and brackets: it is offered quoted as the user began it, else escaped.
      local quote="" program=${COMP_WORDS[0]/#\~/$HOME} name
      case $cur in
        \"* | \'*) quote=${cur:0:1} cur=${cur:1} ;;
        *) cur=${cur//\\/} ;;
      esac
      while IFS= read -r name; do
        [[ $name =~ ^\ *-+$ ]] && continue  # the lines between the groups
        [[ $name == "$cur"* ]] || continue
        if [[ -n $quote ]]; then
          COMPREPLY+=("$quote$name$quote")
        else
          COMPREPLY+=("$(printf '%q' "$name")")
        fi
      done < <("$program" --list-profiles 2>/dev/null)
      return
      ;;
    --set)
      mapfile -t COMPREPLY < <(compgen -W "VideoBitrate= VideoCodec= VideoSize= VideoFramerate= AudioBitrate=
                                           AudioCodec= AudioChannels= SamplingRate=" -- "$cur")
      compopt -o nospace 2>/dev/null
      return
      ;;
    --aspect)
      mapfile -t COMPREPLY < <(compgen -W "Original 4:3 16:9" -- "$cur")
      return
      ;;
    --volume)
      mapfile -t COMPREPLY < <(compgen -W "0 20 40 60 80 100 120 140 160 180 200" -- "$cur")
      return
      ;;
    --jobs | --shard)
      return
      ;;
    --out | --keep-tree)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      compopt -o filenames 2>/dev/null
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--probe --list-profiles --check --jobs --profile --out --overwrite
                                         --volume --aspect --set --files-from --keep-tree --skip-existing
                                         --no-tags --no-check --report --checksums --dry-run --plan --shard --verbose --help --version" -- "$cur")
  fi
  # Otherwise nothing here: the shell completes file names (-o default).
}
complete -o default -F _vantaro_cli vantaro-cli
