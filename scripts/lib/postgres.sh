# Starts a throw-away PostgreSQL server in a temporary folder, as an unprivileged user, on
# 127.0.0.1 and a free port. Sets PRICE_UPDATER_TEST_PG to an ODBC connection string for it.
# stop_test_postgres removes it again; callers run it from their EXIT trap.

PG_TMP=""

source "$(dirname "${BASH_SOURCE[0]}")/ports.sh"

# As root the server runs as the postgres user, from its own folder: the caller's working
# directory may be one that postgres cannot enter.
as_pg_user() {
    if [ "$(id -u)" -eq 0 ]; then
        (cd "$PG_TMP" && runuser -u postgres -- "$@")
    else
        "$@"
    fi
}

start_test_postgres() {
    local bin port
    bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
    PG_TMP=$(mktemp -d /tmp/price-updater-pg.XXXXXX)
    port=$(free_port)
    echo "pricetest-secret" >"$PG_TMP/pwfile"
    [ "$(id -u)" -eq 0 ] && chown -R postgres "$PG_TMP"
    as_pg_user "$bin/initdb" -D "$PG_TMP/data" -U pricetest --pwfile="$PG_TMP/pwfile" \
        --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$PG_TMP/initdb.log"
    as_pg_user "$bin/pg_ctl" -D "$PG_TMP/data" -l "$PG_TMP/server.log" -w \
        -o "-h 127.0.0.1 -p $port -k $PG_TMP -c fsync=off" start >/dev/null
    as_pg_user "$bin/createdb" -h "$PG_TMP" -p "$port" -U pricetest pricetest
    export PRICE_UPDATER_TEST_PG="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=pricetest;Uid=pricetest;Pwd=pricetest-secret"
}

stop_test_postgres() {
    [ -n "$PG_TMP" ] || return 0
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
    as_pg_user "$bin/pg_ctl" -D "$PG_TMP/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$PG_TMP"
    PG_TMP=""
}
