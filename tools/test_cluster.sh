#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests: made in a temporary folder, listening
# only on a socket there, with a database "tests"; nothing of it needs to reach the disk.
#
#   tools/test_cluster.sh start FILE   start one and write its folder into FILE; where
#                                      PostgreSQL is missing, FILE says why on a line
#                                      starting with "!" (and the start still succeeds)
#   tools/test_cluster.sh stop FILE    stop the cluster FILE names and remove its folder
#   tools/test_cluster.sh crash FILE   kill its server as a power cut would its programs
#                                      (what is not yet written out of memory is lost),
#                                      then start it again
#
# MIRVAE_PG_OPTIONS, at the start, adds settings of the server ("-c name=value ...").
# The server refuses to run as root: root runs it as the user postgres. MIRVAE_PG_BIN
# names the server's programs; otherwise the newest version installed is taken.
set -uo pipefail
action=${1:?start or stop}
file=${2:?file}

as=()
[ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)

start_server() {  # folder bin
  "${as[@]}" "$2/pg_ctl" -D "$1/data" -l "$1/server.log" -w -o \
    "-c listen_addresses='' -c unix_socket_directories=$1 -c fsync=off -c full_page_writes=off $(cat "$1/options")" start
}

if [ "$action" = stop ] || [ "$action" = crash ]; then
  folder=$(cat "$file" 2>/dev/null) || exit 0
  case $folder in /*) ;; *) exit 0 ;; esac
  bin=$(cat "$folder/bin")
  "${as[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1
  [ "$action" = crash ] && { start_server "$folder" "$bin" >/dev/null; exit; }
  rm -f "$file"
  rm -rf "$folder"
  exit 0
fi

say() { echo "! $*" >"$file"; exit 0; }
bin=${MIRVAE_PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
[ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] || say "PostgreSQL n'est pas installé (paquet postgresql) : les cas sur PostgreSQL sont sautés"
if [ ${#as[@]} -gt 0 ] && ! id postgres >/dev/null 2>&1; then
  say "aucun utilisateur « postgres » pour faire tourner le serveur : les cas sur PostgreSQL sont sautés"
fi
folder=$(mktemp -d /tmp/mirvae-pg-XXXXXX)
echo "$bin" >"$folder/bin"
echo "${MIRVAE_PG_OPTIONS:-}" >"$folder/options"
[ ${#as[@]} -gt 0 ] && chown postgres: "$folder"
if ! out=$({ "${as[@]}" "$bin/initdb" -D "$folder/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync &&
             start_server "$folder" "$bin" &&
             "${as[@]}" "$bin/createdb" -h "$folder" -U postgres tests; } 2>&1); then
  "${as[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1
  rm -rf "$folder"
  say "le serveur PostgreSQL de test n'a pu démarrer : $(echo "$out" | tail -n 3 | tr '\n' ' ')"
fi
echo "$folder" >"$file"
