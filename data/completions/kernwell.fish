# fish completion for kernwell
set -l commands scan extract duplicates corrupted sort undo history hide show hidden invoke
complete -c kernwell -f
complete -c kernwell -n "not __fish_seen_subcommand_from $commands" -a "$commands"
complete -c kernwell -n "not __fish_seen_subcommand_from $commands" -l help -d 'Show usage'
complete -c kernwell -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c kernwell -n "__fish_seen_subcommand_from duplicates corrupted; and not __fish_seen_subcommand_from archive remove" -a 'archive remove'
complete -c kernwell -n "__fish_seen_subcommand_from extract duplicates corrupted sort" -l to -r -a '(__fish_complete_directories)' -d 'Destination folder'
complete -c kernwell -n "__fish_seen_subcommand_from extract duplicates corrupted" -l in -r -a '(__fish_complete_directories)' -d 'Folder to scan'
complete -c kernwell -n "__fish_seen_subcommand_from extract sort" -l move -d 'Move instead of copy'
complete -c kernwell -n "__fish_seen_subcommand_from extract" -l by -x -a 'language family language_family flat' -d 'Organisation'
complete -c kernwell -n "__fish_seen_subcommand_from sort" -l by -x -a 'language family language_family' -d 'Organisation'
complete -c kernwell -n "__fish_seen_subcommand_from extract" -l all-unused -d 'Every unprotected healthy font of a fresh scan'
complete -c kernwell -n "__fish_seen_subcommand_from duplicates corrupted" -l all -d 'Every flagged font of a fresh scan'
complete -c kernwell -n "__fish_seen_subcommand_from duplicates corrupted" -l yes -d 'Approve permanent removal'
complete -c kernwell -n "__fish_seen_subcommand_from undo" -l snapshot -x -a '(kernwell history 2>/dev/null | string split -f1 " ")' -d 'Undo this snapshot, not the newest'
complete -c kernwell -n "__fish_seen_subcommand_from hide" -l script -x -d 'Every font of this writing system'
complete -c kernwell -n "__fish_seen_subcommand_from hide" -l family -x -d 'Every font of this family'
complete -c kernwell -n "__fish_seen_subcommand_from hide" -l in -r -a '(__fish_complete_directories)' -d 'Folder to scan'
complete -c kernwell -n "__fish_seen_subcommand_from show" -l all -d 'Every hidden font'
complete -c kernwell -n "__fish_seen_subcommand_from extract duplicates corrupted sort undo hide show" -l dry-run -d 'Print what would happen, change nothing'
complete -c kernwell -n "__fish_seen_subcommand_from $commands" -l json -d 'Print the result as JSON'
complete -c kernwell -n "__fish_seen_subcommand_from $commands" -l help -d 'Show usage'
complete -c kernwell -n "__fish_seen_subcommand_from scan extract sort hide show" -F
complete -c kernwell -n "__fish_seen_subcommand_from duplicates corrupted; and __fish_seen_subcommand_from archive remove" -F
complete -c kernwell -n "__fish_seen_subcommand_from invoke; and test (count (commandline -opc)) -eq 2" -a 'cmd_get_defaults cmd_scan_fonts cmd_extract_unused cmd_handle_duplicates cmd_handle_corrupted cmd_sort_by_language cmd_undo_last cmd_list_snapshots cmd_hide_fonts cmd_show_fonts cmd_list_hidden cmd_open_folder cmd_open_in_glyphdock'
