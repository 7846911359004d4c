# bash completion for purgell. Keep the options in step with `purgell --help`: a test compares them.
_purgell() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local options="--mask --recursive --preview --trash --save --from --to --older-than --newer-than --exclude
                   --skip-dir --larger-than --smaller-than --hidden --remove-empty-dirs --force --null --long --short
                   --quiet --json --metrics --wait --check --verbose --lenient --keep-newest --max-total --min-free --age-by
                   --user --group --exclude-user --by-owner --max-count --max-bytes --max-rate --skip-path
                   --exclude-from --plan --plan-by-owner --apply --not-before --undo --purge-trash --help --version"
    COMPREPLY=()
    case $prev in
        # A mask, a date, a span or a size: nothing to offer.
        -m|--mask|--from|--to|--older-than|--newer-than|-x|--exclude|--skip-dir|--larger-than|--smaller-than) return ;;
        --keep-newest|--max-total|--min-free|--purge-trash|--max-count|--max-bytes|--max-rate) return ;;
        --user|--exclude-user) mapfile -t COMPREPLY < <(compgen -u -- "$cur"); return ;;
        --group) mapfile -t COMPREPLY < <(compgen -g -- "$cur"); return ;;
        --skip-path) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
        --not-before) return ;;
        --plan-by-owner) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
        --plan|--apply) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
        --exclude-from) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
        --age-by) mapfile -t COMPREPLY < <(compgen -W "mtime atime ctime newest" -- "$cur"); return ;;
        --save|--metrics) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    esac
    case $cur in
        --*=*) return ;;
        -*) mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur"); return ;;
    esac
    # A job file, or the folders after the masks.
    compopt -o filenames 2>/dev/null
    if [[ " ${COMP_WORDS[*]} " == *" -m"* || " ${COMP_WORDS[*]} " == *" --mask"* ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _purgell purgell
