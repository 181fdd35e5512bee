# Steps of scripts/demo, in functions of their own so that the suite runs them as the demo does.
# shellcheck shell=bash

# demo_start_server SERVER DATA PORT: starts KZQAppServer on the demo's data folder in the background (its log in
# DATA/server.log) and waits until it listens; DEMO_SERVER_PID names it. When it does not come up, says why in
# Portuguese on standard error, stops it and returns 1.
demo_start_server() {
    local server="$1" data="$2" port="$3" log="$2/server.log" port_ok
    case "$port" in
        '' | *[!0-9]*) port_ok="" ;;
        *) [ "$port" -ge 1 ] && [ "$port" -le 65535 ] && port_ok=yes || port_ok="" ;;
    esac
    if [ -z "$port_ok" ]; then
        echo "erro: DEMO_PORT tem de ser um número de porta, de 1 a 65535 (recebido: \"$port\")" >&2
        return 1
    fi
    "$server" --data "$data" --port "$port" > "$log" 2>&1 &
    DEMO_SERVER_PID=$!
    local _
    for _ in $(seq 300); do
        grep -q '^listening on' "$log" 2>/dev/null && return 0
        kill -0 "$DEMO_SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$DEMO_SERVER_PID" 2>/dev/null; then
        kill "$DEMO_SERVER_PID" 2>/dev/null || true
        wait "$DEMO_SERVER_PID" 2>/dev/null || true
        echo "erro: o servidor de demonstração não ficou à escuta na porta $port em 30 segundos; o registo do" \
             "servidor está em $log" >&2
    elif grep -q 'cannot bind' "$log" 2>/dev/null; then
        # The server's own line is for operators; the person is told what it means here.
        if (exec 3<> "/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "erro: a porta $port já está a ser usada por outro programa; o servidor de demonstração não" \
                 "arrancou" >&2
        else
            echo "erro: a porta $port não pode ser usada (reservada, ou não permitida a este utilizador); o" \
                 "servidor de demonstração não arrancou" >&2
        fi
        echo "Escolha outra porta com DEMO_PORT=<porta> scripts/demo." >&2
    else
        echo "erro: o servidor de demonstração não arrancou na porta $port; o registo do servidor ($log) diz:" >&2
        sed 's/^/  /' "$log" >&2
    fi
    DEMO_SERVER_PID=""
    return 1
}

# demo_stop_server: stops the server demo_start_server started, and waits for it.
demo_stop_server() {
    if [ -n "${DEMO_SERVER_PID:-}" ]; then
        kill "$DEMO_SERVER_PID" 2>/dev/null || true
        wait "$DEMO_SERVER_PID" 2>/dev/null || true
        DEMO_SERVER_PID=""
    fi
}

# demo_seed SERVER DATA: the demo's data on first use, its accounts and passwords kept in DATA/accounts.txt,
# readable by the user alone, and shown.
demo_seed() {
    local server="$1" data="$2"
    mkdir -p "$data"
    (umask 077 && "$server" --data "$data" seed-demo |
        sed 's/ (senhas mostradas só agora):/ (senhas guardadas em demo-data\/accounts.txt, legível só por si):/' \
            > "$data/accounts.txt")
    cat "$data/accounts.txt"
}

# demo_note_passwords SERVER DATA: an account of DATA/accounts.txt whose listed password no longer opens it (the
# temporary one changed at the first access, another changed or expired) says so instead of the password. Run
# while the server is stopped.
demo_note_passwords() {
    local server="$1" data="$2"
    [ -f "$data/accounts.txt" ] || return 0
    "$server" --data "$data" demo-accounts "$data/accounts.txt" > /dev/null ||
        echo "aviso: não foi possível atualizar $data/accounts.txt" >&2
}
