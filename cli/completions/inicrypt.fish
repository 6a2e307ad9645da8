# fish completion for inicrypt
set -l commands encrypt decrypt view list get set edit rekey sample dump diff help
complete -c inicrypt -f
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a encrypt -d 'encipher a plain INI file'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a decrypt -d 'decipher a file into plain text'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a view -d 'print the deciphered text of a file'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a list -d 'list the sections, or the keys of a section'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a get -d 'print the value of a key'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a set -d 'set the value of a key'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a edit -d 'edit the deciphered text'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a rekey -d 'encipher a file under a new password'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a sample -d 'write the built-in sample configuration'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a dump -d 'print every pair of a file'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -a diff -d 'show how the plain texts of two files differ'
complete -c inicrypt -n "not __fish_seen_subcommand_from $commands" -l version -d 'show the version'
complete -c inicrypt -s q -l quiet -d 'no notes on stderr'
complete -c inicrypt -s h -l help -d 'show the help'
complete -c inicrypt -n "__fish_seen_subcommand_from $commands" -F

set -l with_password encrypt decrypt view list get set edit rekey dump diff
complete -c inicrypt -n "__fish_seen_subcommand_from $with_password" -l password-file -r -F -d 'the password is the first line of F'
complete -c inicrypt -n "__fish_seen_subcommand_from $with_password" -l password-fd -x -d 'the password from file descriptor N'
complete -c inicrypt -n "__fish_seen_subcommand_from $with_password" -l ask-password -d 'ask on the terminal'
complete -c inicrypt -n "__fish_seen_subcommand_from $with_password" -l default-password -d 'the well-known default password'
complete -c inicrypt -n "__fish_seen_subcommand_from encrypt decrypt sample" -s o -l output -r -F -d 'write to OUT'
complete -c inicrypt -n "__fish_seen_subcommand_from encrypt decrypt sample edit" -l encoding -x -a 'cp936 utf-8 utf-16' -d 'encoding of the plain file'
complete -c inicrypt -n "__fish_seen_subcommand_from encrypt decrypt" -s i -l in-place -d 'replace each FILE by its result'
complete -c inicrypt -n "__fish_seen_subcommand_from encrypt decrypt" -l raw -d 'the bytes as they stand'
complete -c inicrypt -n "__fish_seen_subcommand_from encrypt decrypt" -l pairs -d 'what the window writes'
complete -c inicrypt -n "__fish_seen_subcommand_from decrypt view set edit rekey" -l force -d 'go on under a wrong password'
complete -c inicrypt -n "__fish_seen_subcommand_from list get set dump" -l plain -d 'a plain INI file'
complete -c inicrypt -n "__fish_seen_subcommand_from list get dump" -l json -d 'print JSON'
complete -c inicrypt -n "__fish_seen_subcommand_from dump" -l env -d 'print SECTION_KEY=VALUE lines'
complete -c inicrypt -n "__fish_seen_subcommand_from rekey diff" -l new-password-file -r -F -d 'the new password'
