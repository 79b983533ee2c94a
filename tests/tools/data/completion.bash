0
# bash completion for rk7153
_rk7153() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local path= i w
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        case $w in
        --allow|--baud|--count|--device|--dwell|--format|--gpib|--http|--max-clients|--model|--scpi-raw|--serial|--timeout|--trace|--user|--vxi11|--vxi11-port|--wave) ((i++)); continue ;;
        esac
        case $path/$w in
        /access|/apply|/completion|/completion/bash|/delta|/display|/divider|/errors|/limit|/list|/list/down|/list/read|/list/start|/list/stop|/list/up|/list/upload|/lock|/memory|/memory/label|/memory/recall|/memory/store|/mode|/output|/ports|/query|/range|/reset|/rj|/send|/sense|/serve|/snapshot|/status|/sweep|/sweep/down|/sweep/set|/sweep/start|/sweep/stop|/sweep/up|/tc|/term) path=$path/$w ;;
        esac
    done
    case $prev in
    --allow) return ;;
    --baud) return ;;
    --count) return ;;
    --device) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --dwell) return ;;
    --format) COMPREPLY=($(compgen -W "8N1  8E1  8O1  8N2  7E1  7O1  7N2  7N1" -- "$cur")); return ;;
    --gpib) return ;;
    --http) return ;;
    --max-clients) return ;;
    --model) COMPREPLY=($(compgen -W "60V 30V 1 0" -- "$cur")); return ;;
    --scpi-raw) COMPREPLY=($(compgen -W "]PORT off" -- "$cur")); return ;;
    --serial) return ;;
    --timeout) return ;;
    --trace) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --user) return ;;
    --vxi11) return ;;
    --vxi11-port) return ;;
    --wave) COMPREPLY=($(compgen -W "sawtooth  triangle" -- "$cur")); return ;;
    esac
    local words=
    case $path in
    "") words="--device --serial --baud --format --timeout --gpib --version --reset --no-check --trace --json --model query send reset term output mode range limit sense delta divider tc rj display lock access memory sweep list status errors snapshot apply ports serve completion --help" ;;
    "/access") words=" --help" ;;
    "/apply") words=" --help" ;;
    "/completion") words="bash --help" ;;
    "/completion/bash") words=" --help" ;;
    "/delta") words=" --help" ;;
    "/display") words=" --help" ;;
    "/divider") words=" --help" ;;
    "/errors") words=" --help" ;;
    "/limit") words=" --help" ;;
    "/list") words="upload read stop start up down --help" ;;
    "/list/down") words=" --help" ;;
    "/list/read") words=" --help" ;;
    "/list/start") words=" --help" ;;
    "/list/stop") words=" --help" ;;
    "/list/up") words=" --help" ;;
    "/list/upload") words="--wave --count --help" ;;
    "/lock") words=" --help" ;;
    "/memory") words="store recall label --help" ;;
    "/memory/label") words=" --help" ;;
    "/memory/recall") words=" --help" ;;
    "/memory/store") words=" --help" ;;
    "/mode") words=" --help" ;;
    "/output") words=" --help" ;;
    "/ports") words="--probe --gpib-scan --help" ;;
    "/query") words=" --help" ;;
    "/range") words=" --help" ;;
    "/reset") words=" --help" ;;
    "/rj") words=" --help" ;;
    "/send") words=" --help" ;;
    "/sense") words=" --help" ;;
    "/serve") words="--scpi-raw --vxi11 --vxi11-port --http --allow-raw --allow --max-clients --read-only --user --help" ;;
    "/snapshot") words="--with-events --memories --help" ;;
    "/status") words=" --help" ;;
    "/sweep") words="set stop start up down --help" ;;
    "/sweep/down") words=" --help" ;;
    "/sweep/set") words="--wave --count --dwell --help" ;;
    "/sweep/start") words=" --help" ;;
    "/sweep/stop") words=" --help" ;;
    "/sweep/up") words=" --help" ;;
    "/tc") words=" --help" ;;
    "/term") words="--keep-going --help" ;;
    esac
    COMPREPLY+=($(compgen -W "$words" -- "$cur"))
}
complete -F _rk7153 rk7153
