#!/usr/bin/env bash
# Starts the local PostgreSQL server the tests talk to and makes the roles they log in with.
# The server refuses to run as root, so it runs as the postgres account.
set -euo pipefail

ver=$(ls /usr/lib/postgresql | sort -V | tail -n 1)
if ! pg_lsclusters -h | awk '{print $1"/"$2}' | grep -qx "$ver/main"; then
  pg_createcluster "$ver" main >/dev/null
fi
if ! pg_lsclusters -h | awk -v v="$ver" '$1==v && $2=="main" {print $4}' | grep -qx online; then
  pg_ctlcluster "$ver" main start
fi
for _ in $(seq 1 50); do
  if su postgres -c "psql -qAtc 'select 1'" >/dev/null 2>&1; then break; fi
  sleep 0.2
done

pg_user=${TESSALY_PG_USER:-tessaly_test}
pg_password=${TESSALY_PG_PASSWORD:-tessaly_test}
su postgres -c "psql -q -v ON_ERROR_STOP=1" <<SQL
DO \$\$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$pg_user') THEN
    CREATE ROLE "$pg_user" LOGIN CREATEDB PASSWORD '$pg_password';
  END IF;
  -- the operating-system account that runs the tests, for integrated (peer) log-ins
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$(id -un)') THEN
    CREATE ROLE "$(id -un)" LOGIN CREATEDB;
  END IF;
END
\$\$;
SQL
