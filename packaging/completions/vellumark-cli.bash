# bash completion for vellumark-cli: subcommands, options, the names --format and --set take,
# and file names filtered by what each place reads.

_vellumark_cli_files() { # _vellumark_cli_files CURRENT EXTENSION...: folders and matching files
    local current=$1 name extension
    shift
    compopt -o filenames 2>/dev/null
    while IFS= read -r name; do
        if [[ -d $name ]]; then
            COMPREPLY+=("$name")
            continue
        fi
        for extension in "$@"; do
            if [[ ${name,,} == *."$extension" ]]; then
                COMPREPLY+=("$name")
                break
            fi
        done
    done < <(compgen -f -- "$current")
}

_vellumark_cli() {
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]}
    local audio=(mp3 m4a m4b mp4) pictures=(png jpg jpeg)
    local chapter_files=(json xml psc txt ffmeta ffmetadata cue vtt)
    local formats="podcast-json podlove text ffmetadata cue audacity webvtt vellumark-json"
    local fields="title subtitle artist albumArtist album track year genre comment composer
        copyright url podcastID feed podcastDescription episodeDescription category keywords"
    COMPREPLY=()

    # The command so far ("set", "chapters import"...) and how many plain arguments it has.
    local command="" positionals=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --template | --set | --cover | --chapters | --chapter-image | --format | -o | --output | \
            --images | --image-url | --from | --name | --width | --pixels-per-second | \
            --threshold | --min-length)
            ((i++)) ;;
        -*) ;;
        show | set | chapters | template | peaks | pauses | export | import | new)
            case $command:$word in
            :show | :set | :chapters | :template | :peaks | :pauses) command=$word ;;
            chapters:export | chapters:import | template:new | template:show) command+=" $word" ;;
            *) ((positionals++)) ;;
            esac ;;
        *) ((positionals++)) ;;
        esac
    done

    case $previous in
    --format)
        COMPREPLY=($(compgen -W "$formats" -- "$current"))
        return ;;
    --set)
        compopt -o nospace 2>/dev/null
        COMPREPLY=($(compgen -S = -W "$fields" -- "$current"))
        return ;;
    --cover)
        _vellumark_cli_files "$current" "${pictures[@]}"
        return ;;
    --chapters)
        _vellumark_cli_files "$current" "${chapter_files[@]}"
        return ;;
    --template)
        _vellumark_cli_files "$current" podcasttemplate
        return ;;
    --from)
        _vellumark_cli_files "$current" "${audio[@]}"
        return ;;
    -o | --output)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$current"))
        return ;;
    --images)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$current"))
        return ;;
    --chapter-image | --image-url | --name | --width | --pixels-per-second | --threshold | \
        --min-length)
        return ;;
    esac

    local options
    case $command in
    "") options="-h --help --version" ;;
    show) options="-h --help --json" ;;
    set) options="-h --help --template --set --podcast --no-podcast --cover --remove-cover
        --chapters --clear-chapters --chapter-image --v1 --no-v1 --qt-chapters
        --no-qt-chapters --dry-run" ;;
    chapters | template) options="-h --help" ;;
    "chapters export") options="-h --help --format -o --output --images --image-url" ;;
    "chapters import") options="-h --help --format --dry-run" ;;
    "template new") options="-h --help --from --name -o --output" ;;
    "template show") options="-h --help --json" ;;
    peaks) options="-h --help --width --pixels-per-second --exact --json -o --output" ;;
    pauses) options="-h --help --threshold --min-length --json" ;;
    esac
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$current"))
        return
    fi

    case $command in
    "") COMPREPLY=($(compgen -W "show set chapters template peaks pauses" -- "$current")) ;;
    chapters) COMPREPLY=($(compgen -W "export import" -- "$current")) ;;
    template) COMPREPLY=($(compgen -W "new show" -- "$current")) ;;
    "chapters import")
        if ((positionals == 0)); then
            _vellumark_cli_files "$current" "${audio[@]}"
        else
            _vellumark_cli_files "$current" "${chapter_files[@]}"
        fi ;;
    "template show") _vellumark_cli_files "$current" podcasttemplate ;;
    "template new") ;;
    *) _vellumark_cli_files "$current" "${audio[@]}" ;;
    esac
}

complete -F _vellumark_cli vellumark-cli
