#!/bin/sh
# Zoltrun with one due birthday it can read and one it cannot (stored by a
# tool that ignores the file's checks), on a real X server: the alert shows
# the readable line, the report after it counts the other row, and once both
# are closed Zoltrun ends with status 1, as after any report.
# Usage: zoltrun_report_status.sh ZOLTRUN MODULE MAKEBASE   (run under xvfb-run; MODULE: its zoltrun-qt.so)
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1" "$dir/Zoltrun"
cp "$2" "$dir/zoltrun-qt.so"
"$3" "$dir/base.mdb" >/dev/null || exit 1
md=$(date -d tomorrow +%m-%d)
sqlite3 "$dir/base.mdb" "PRAGMA ignore_check_constraints = ON;
  INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Анна', '2000-$md');
  INSERT INTO TBL_PRIVATE (IDPARENT, FULLNAME, BIRTHDAY) VALUES (0, 'Чужая', 'xxxx-$md');" || exit 1

QT_QPA_PLATFORM=xcb "$dir/Zoltrun" 2>/dev/null &
pid=$!
box=$(timeout 20 xdotool search --sync --name '^Ошибка$' | head -n 1)
alert=$(timeout 5 xdotool search --sync --onlyvisible --name '^Не забудь!$' | head -n 1)
if [ -z "$box" ] || [ -z "$alert" ]; then
    echo "expected the alert and the report (alert '$alert', report '$box')"; kill $pid; exit 1
fi
xdotool key --window "$box" Return
for _ in $(seq 1 100); do
    [ -z "$(xdotool search --name '^Ошибка$')" ] && break
    sleep 0.1
done
kill -0 $pid 2>/dev/null || { echo "Zoltrun ended while its alert was open"; exit 1; }
xdotool windowfocus --sync "$alert" key Escape
for _ in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if kill -0 $pid 2>/dev/null; then
    echo "Zoltrun did not end after its alert closed"; kill $pid; exit 1
fi
wait $pid
rc=$?
[ $rc -eq 1 ] || { echo "exit status $rc, expected 1"; exit 1; }
echo "alert and report shown, exit status 1"
