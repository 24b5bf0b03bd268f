#!/bin/sh
# Zoltrun in a portable folder (the marker .portable) without its base.mdb,
# on a real X server: it shows the error report, writes it to stderr, and
# once that is answered it ends with status 1, having created no file.
# Usage: zoltrun_missing_base.sh ZOLTRUN MODULE   (run under xvfb-run; MODULE: its zoltrun-qt.so)
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1" "$dir/Zoltrun"
cp "$2" "$dir/zoltrun-qt.so"
touch "$dir/.portable"
# Should it take the installed mode after all, it must not touch the user's own data.
export XDG_DATA_HOME="$dir/data"
QT_QPA_PLATFORM=xcb "$dir/Zoltrun" 2>"$dir/stderr" &
pid=$!
box=$(timeout 20 xdotool search --sync --name '^Ошибка$' | head -n 1)
if [ -z "$box" ]; then
    echo "no error report appeared"; kill $pid; exit 1
fi
if [ -e "$dir/base.mdb" ]; then
    echo "base.mdb was created"; kill $pid; exit 1
fi

xdotool key --window "$box" Return
for _ in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
    echo "Zoltrun did not end after the report"; kill $pid; exit 1
fi
wait $pid
rc=$?
[ $rc -eq 1 ] || { echo "exit status $rc, expected 1"; exit 1; }
[ ! -e "$dir/base.mdb" ] || { echo "base.mdb was created"; exit 1; }
[ ! -e "$dir/data" ] || { echo "the installed mode's folder was created"; exit 1; }
grep -q "^Zoltrun: ошибка 14: .*base.mdb" "$dir/stderr" || { echo "no error line on stderr:"; cat "$dir/stderr"; exit 1; }
# The box's several lines are one line there, the engine's words included.
grep -q "^Zoltrun: ошибка 14: .*base.mdb.*unable to open database file$" "$dir/stderr" ||
    { echo "the error is not one line:"; cat "$dir/stderr"; exit 1; }
echo "error report shown, exit status 1, no file created"
