#!/bin/sh
# Takes the README's pictures of the programs under Xvfb with openbox, on a
# demo directory made by gendemo, at a fixed date, into docs/screenshots/:
#   vestrel.png   the phone directory with a group open and a contact chosen
#   dolmira.png   the task planner with a task chosen
#   dates.png     the planner's dates to remember
#   alert.png     the start-up reminder "Не забудь!"
# Needs the build (tools/build.sh). Run it again after a window changes.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
day='2026-03-02 10:00:00'

if [ "${1:-}" != "--in-xvfb" ]; then
    [ -x build/bin/Vestrel ] && [ -x build/tools/gendemo ] || { echo "build first: tools/build.sh" >&2; exit 1; }
    tools/setup.sh
    mkdir -p docs/screenshots
    exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" --in-xvfb
fi

fail() { echo "screenshots: $*" >&2; exit 1; }
work=$(mktemp -d)
pids=""
trap 'for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

openbox >/dev/null 2>&1 &
pids="$pids $!"
sleep 1

# Two folders: one where nothing is due, so the main windows come up alone,
# and one with a birthday and a date in the coming week, for the alert.
for folder in quiet due; do
    mkdir "$work/$folder"
    cp build/bin/Vestrel build/bin/Dolmira build/bin/Zoltrun build/bin/zoltrun-qt.so "$work/$folder/"
    build/tools/gendemo "$work/$folder/base.mdb" --contacts 150 --groups 9 --dates 25 --tasks 80 --seed 11 \
        --none-due-from "${day%% *}" >/dev/null
done
sqlite3 "$work/due/base.mdb" "INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES ('2000-03-04', 'Годовщина свадьбы');
    UPDATE TBL_PRIVATE SET BIRTHDAY = '2000-03-03' WHERE ID = (SELECT min(ID) FROM TBL_PRIVATE);
    UPDATE TBL_PRIVATE SET BIRTHDAY = '2000-03-07' WHERE ID = (SELECT max(ID) FROM TBL_PRIVATE);"

# start FOLDER PROGRAM TITLE: starts the program at the fixed date and
# prints its window once that is on the screen.
start() {
    (cd "$work/$1" && QT_QPA_PLATFORM=xcb exec faketime "$day" "./$2" >/dev/null 2>&1) &
    pids="$pids $!"
    w=$(timeout 20 xdotool search --sync --onlyvisible --name "^$3\$" | head -n 1)
    [ -n "$w" ] || fail "$2 showed no window \"$3\""
    echo "$w"
}
shot() {
    sleep 0.7
    import -frame -window "$1" "$work/shot.png"
    convert "$work/shot.png" -strip "$root/docs/screenshots/$2"
    echo "docs/screenshots/$2"
}

w=$(start quiet Vestrel 'Вестрел')
sleep 1.5 # the splash closes by itself
xdotool windowactivate --sync "$w"
xdotool key --clearmodifiers Return sleep 0.3 key --clearmodifiers Down Down sleep 0.3
shot "$w" vestrel.png
xdotool windowclose "$w" 2>/dev/null || xdotool key --window "$w" alt+F4

w=$(start quiet Dolmira 'Долмира')
xdotool windowactivate --sync "$w"
xdotool key --clearmodifiers Down Down
shot "$w" dolmira.png
# A click on the box "Даты".
xdotool mousemove --window "$w" 52 262 click 1
d=$(timeout 10 xdotool search --sync --onlyvisible --name '^Даты о которых нужно помнить$' | head -n 1)
[ -n "$d" ] || fail "the dates window did not open"
xdotool windowactivate --sync "$d"
xdotool key --clearmodifiers Down Down Down
shot "$d" dates.png

w=$(start due Zoltrun 'Не забудь!')
shot "$w" alert.png
