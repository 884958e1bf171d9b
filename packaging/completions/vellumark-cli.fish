# fish completion for vellumark-cli: subcommands, options, the names --format and --set take,
# and file names filtered by what each place reads.

function __vellumark_cli_files --description 'Folders and files with one of the extensions'
    set -l token (commandline -ct)
    for name in $token*
        if test -d $name
            echo $name/
        else if string match -qri -- '\.('(string join '|' $argv)')$' $name
            echo $name
        end
    end
end

function __vellumark_cli_command --description 'The subcommand given so far, as "chapters import"'
    set -l words (commandline -opc)
    set -l command
    for word in $words[2..-1]
        switch "$command:$word"
            case ':show' ':set' ':chapters' ':template' ':peaks' ':pauses'
                set command $word
            case 'chapters:export' 'chapters:import' 'template:new' 'template:show'
                set command "$command $word"
        end
    end
    echo $command
end

function __vellumark_cli_in --description 'Whether the subcommand given so far is one of these'
    contains -- (__vellumark_cli_command) $argv
end

function __vellumark_cli_argument_of --description 'A plain argument of one of these subcommands'
    set -l previous (commandline -opc)[-1]
    contains -- $previous --template --set --cover --chapters --chapter-image --format -o \
        --output --images --image-url --from --name --width --pixels-per-second --threshold \
        --min-length
    and return 1
    __vellumark_cli_in $argv
end

set -l audio mp3 m4a m4b mp4
set -l chapter_files json xml psc txt ffmeta ffmetadata cue vtt
set -l formats podcast-json podlove text ffmetadata cue audacity webvtt vellumark-json
set -l fields title subtitle artist albumArtist album track year genre comment composer \
    copyright url podcastID feed podcastDescription episodeDescription category keywords

complete -c vellumark-cli -f
complete -c vellumark-cli -s h -l help -d 'Print the help and exit'
complete -c vellumark-cli -n '__vellumark_cli_in ""' -l version -d 'Print the version and exit'
complete -c vellumark-cli -n '__vellumark_cli_in ""' -a show -d 'Print the tags of audio files'
complete -c vellumark-cli -n '__vellumark_cli_in ""' -a set -d 'Edit the tags of audio files and save them'
complete -c vellumark-cli -n '__vellumark_cli_in ""' -a chapters -d 'Export or import chapters'
complete -c vellumark-cli -n '__vellumark_cli_in ""' -a template -d 'Make and read templates'
complete -c vellumark-cli -n '__vellumark_cli_in ""' -a peaks -d "Print an episode's waveform peaks"
complete -c vellumark-cli -n '__vellumark_cli_in ""' -a pauses -d 'List the silent stretches of an episode'

complete -c vellumark-cli -n '__vellumark_cli_in show' -l json -d 'Print one JSON array'
complete -c vellumark-cli -n '__vellumark_cli_argument_of show set' -a "(__vellumark_cli_files $audio)"

complete -c vellumark-cli -n '__vellumark_cli_in set' -l template -x -a "(__vellumark_cli_files podcasttemplate)" -d "Apply a template's show fields first"
complete -c vellumark-cli -n '__vellumark_cli_in set' -l set -x -a "$(string join ' ' -- $fields=)" -d 'Set a text field (NAME=VALUE)'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l podcast -d 'Mark as a podcast episode'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l no-podcast -d 'Unmark as a podcast episode'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l cover -x -a "(__vellumark_cli_files png jpg jpeg)" -d 'Use a PNG or JPEG file as the cover'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l remove-cover -d 'Remove the cover'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l chapters -x -a "(__vellumark_cli_files $chapter_files)" -d 'Replace the chapters with those of a chapter file'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l clear-chapters -d 'Remove all chapters'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l chapter-image -x -d 'Use a picture for chapter N (N=PATH)'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l v1 -d 'Write an ID3v1 trailer (MP3 only)'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l no-v1 -d 'Drop the ID3v1 trailer (MP3 only)'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l qt-chapters -d 'Also write a QuickTime chapter track (MP4 only)'
complete -c vellumark-cli -n '__vellumark_cli_in set' -l no-qt-chapters -d 'Leave a QuickTime chapter track as it is'
complete -c vellumark-cli -n '__vellumark_cli_in set "chapters import"' -l dry-run -d 'Print what would change and write nothing'

complete -c vellumark-cli -n '__vellumark_cli_in chapters' -a export -d 'Write the chapters as a chapter file'
complete -c vellumark-cli -n '__vellumark_cli_in chapters' -a import -d 'Replace the chapters with those of a chapter file'
complete -c vellumark-cli -n '__vellumark_cli_in "chapters export" "chapters import"' -l format -x -a "$formats" -d 'Chapter format'
complete -c vellumark-cli -n '__vellumark_cli_in "chapters export"' -s o -l output -r -F -d 'Write to this file'
complete -c vellumark-cli -n '__vellumark_cli_in "chapters export"' -l images -x -a '(__fish_complete_directories)' -d 'Write the pictures into this folder'
complete -c vellumark-cli -n '__vellumark_cli_in "chapters export"' -l image-url -x -d 'Name the pictures by this address'
complete -c vellumark-cli -n '__vellumark_cli_argument_of "chapters export"' -a "(__vellumark_cli_files $audio)"
# import's first argument is the episode, the second the chapter file.
complete -c vellumark-cli -n '__vellumark_cli_argument_of "chapters import"' -a "(__vellumark_cli_files $audio $chapter_files)"

complete -c vellumark-cli -n '__vellumark_cli_in template' -a new -d 'Save the show fields of an episode as a template'
complete -c vellumark-cli -n '__vellumark_cli_in template' -a show -d 'Print a template'
complete -c vellumark-cli -n '__vellumark_cli_in "template new"' -l from -x -a "(__vellumark_cli_files $audio)" -d 'The episode to take the fields from'
complete -c vellumark-cli -n '__vellumark_cli_in "template new"' -l name -x -d "The template's name"
complete -c vellumark-cli -n '__vellumark_cli_in "template new"' -s o -l output -r -F -d 'The template file to write'
complete -c vellumark-cli -n '__vellumark_cli_in "template show"' -l json -d "Print the template's JSON document"
complete -c vellumark-cli -n '__vellumark_cli_argument_of "template show"' -a "(__vellumark_cli_files podcasttemplate)"

complete -c vellumark-cli -n '__vellumark_cli_in peaks' -l width -x -d 'Pixels across the whole file'
complete -c vellumark-cli -n '__vellumark_cli_in peaks' -l pixels-per-second -x -d 'Pixels per second'
complete -c vellumark-cli -n '__vellumark_cli_in peaks' -l exact -d 'From every sample'
complete -c vellumark-cli -n '__vellumark_cli_in peaks pauses' -l json -d 'Print JSON'
complete -c vellumark-cli -n '__vellumark_cli_in peaks' -s o -l output -r -F -d 'Write to this file'
complete -c vellumark-cli -n '__vellumark_cli_in pauses' -l threshold -x -d 'Loudest level of a pause in dBFS'
complete -c vellumark-cli -n '__vellumark_cli_in pauses' -l min-length -x -d 'Shortest pause in seconds'
complete -c vellumark-cli -n '__vellumark_cli_argument_of peaks pauses' -a "(__vellumark_cli_files $audio)"
