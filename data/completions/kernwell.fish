# fish completion for kernwell
set -l commands scan extract duplicates corrupted sort undo history invoke
complete -c kernwell -f
complete -c kernwell -n "not __fish_seen_subcommand_from $commands" -a "$commands"
complete -c kernwell -n "not __fish_seen_subcommand_from $commands" -l help -d 'Show usage'
complete -c kernwell -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c kernwell -n "__fish_seen_subcommand_from duplicates corrupted; and not __fish_seen_subcommand_from archive remove" -a 'archive remove'
complete -c kernwell -n "__fish_seen_subcommand_from extract duplicates corrupted sort" -l to -r -a '(__fish_complete_directories)' -d 'Destination folder'
complete -c kernwell -n "__fish_seen_subcommand_from extract duplicates corrupted" -l in -r -a '(__fish_complete_directories)' -d 'Folder to scan'
complete -c kernwell -n "__fish_seen_subcommand_from extract sort" -l move -d 'Move instead of copy'
complete -c kernwell -n "__fish_seen_subcommand_from extract sort" -l by -x -a 'language family language_family flat' -d 'Organisation'
complete -c kernwell -n "__fish_seen_subcommand_from extract" -l all-unused -d 'Every unprotected healthy font of a fresh scan'
complete -c kernwell -n "__fish_seen_subcommand_from duplicates corrupted" -l all -d 'Every flagged font of a fresh scan'
complete -c kernwell -n "__fish_seen_subcommand_from duplicates corrupted" -l yes -d 'Approve permanent removal'
complete -c kernwell -n "__fish_seen_subcommand_from extract duplicates corrupted sort undo" -l dry-run -d 'Print what would happen, change nothing'
complete -c kernwell -n "__fish_seen_subcommand_from $commands" -l json -d 'Print the result as JSON'
complete -c kernwell -n "__fish_seen_subcommand_from $commands" -l help -d 'Show usage'
complete -c kernwell -n "__fish_seen_subcommand_from scan extract duplicates corrupted sort" -F
