# bash completion for kernwell
_kernwell() {
    local cur prev words cword
    _init_completion || return
    local commands="scan extract duplicates corrupted sort undo history hide show hidden invoke --help --version"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    case $prev in
        --to | --in)
            _filedir -d
            return
            ;;
        --snapshot)
            COMPREPLY=($(compgen -W "$(kernwell history 2>/dev/null | cut -d' ' -f1)" -- "$cur"))
            return
            ;;
        --by)
            local choices="language family language_family"
            [[ ${words[1]} == extract ]] && choices+=" flat"
            COMPREPLY=($(compgen -W "$choices" -- "$cur"))
            return
            ;;
    esac
    local options
    case ${words[1]} in
        scan) options="--json --help" ;;
        extract) options="--to --move --by --all-unused --in --dry-run --json --help" ;;
        duplicates | corrupted)
            if ((cword == 2)); then
                COMPREPLY=($(compgen -W "archive remove --help" -- "$cur"))
                return
            fi
            options="--to --yes --all --in --dry-run --json --help"
            ;;
        sort) options="--to --by --move --dry-run --json --help" ;;
        undo) options="--snapshot --dry-run --json --help" ;;
        history | hidden) options="--json --help" ;;
        hide) options="--script --family --in --dry-run --json --help" ;;
        show) options="--all --dry-run --json --help" ;;
        invoke)
            if ((cword == 2)); then
                COMPREPLY=($(compgen -W "cmd_get_defaults cmd_scan_fonts cmd_extract_unused cmd_handle_duplicates cmd_handle_corrupted cmd_sort_by_language cmd_undo_last cmd_list_snapshots cmd_hide_fonts cmd_show_fonts cmd_list_hidden cmd_open_folder cmd_open_in_glyphdock" -- "$cur"))
            fi
            return
            ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        _filedir
    fi
}
complete -F _kernwell kernwell
