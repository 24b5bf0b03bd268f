#!/bin/sh
# Installs the build tree into a fresh prefix, as `cmake --install build
# --prefix P` does, and checks what lands there: the programs (Zoltrun with
# its part on Qt in libexec/morvane), the menu and
# autostart entries (desktop-file-validate), the metainfo (appstreamcli),
# the icons of every size, the man pages, the command-line tool (it runs from
# the prefix and prints its version), and nothing of the portable folder.
#   install_check.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in Vestrel Dolmira Zoltrun morvane; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
    [ -s "$prefix/share/man/man1/$program.1.gz" ] || fail "man page of $program missing"
    # The page renders without a groff warning.
    warnings=$(gzip -dc "$prefix/share/man/man1/$program.1.gz" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "man page of $program: $warnings"
done
[ -x "$prefix/libexec/morvane/makebase" ] || fail "libexec/morvane/makebase missing"
# Zoltrun's part on Qt is a plain file in libexec/morvane, found from bin/:
# the installed Zoltrun reads its command line there.
[ -f "$prefix/libexec/morvane/zoltrun-qt.so" ] || fail "libexec/morvane/zoltrun-qt.so missing"
[ ! -e "$prefix/bin/zoltrun-qt.so" ] || fail "zoltrun-qt.so is in bin/"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/Zoltrun" --version 2>&1) ||
    fail "bin/Zoltrun --version: status $?: $out"
[ "$out" = "Zoltrun $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
    fail "bin/Zoltrun --version prints '$out'"
# Its page documents every command and the variable.
page=$(gzip -dc "$prefix/share/man/man1/morvane.1.gz")
for word in import export backup check MORVANE_DATABASE; do
    echo "$page" | grep -q "$word" || fail "man page of morvane does not mention $word"
done
# Every page says how to make a file for --database, and points to the others.
for program in Vestrel Dolmira Zoltrun morvane; do
    page=$(gzip -dc "$prefix/share/man/man1/$program.1.gz")
    for word in makebase '\\-\\-create' README.ru.md.gz; do
        echo "$page" | grep -q "$word" || fail "man page of $program does not mention $word"
    done
    for other in Vestrel Dolmira Zoltrun morvane; do
        [ $other = $program ] || echo "$page" | grep -qx ".BR $other (1),\?" || fail "man page of $program: no $other(1) in SEE ALSO"
    done
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
out=$(env -u MORVANE_DATABASE "$prefix/bin/morvane" --version) || fail "bin/morvane --version: status $?"
[ "$out" = "morvane $version" ] || fail "bin/morvane --version prints '$out', expected 'morvane $version'"
# Installed, it works on the user's file as the programs do, made on first use.
data=$(mktemp -d)
out=$(env -u MORVANE_DATABASE XDG_DATA_HOME="$data" "$prefix/bin/morvane" check) || { rm -rf "$data"; fail "bin/morvane check: status $?"; }
[ -s "$data/morvane/base.mdb" ] || { rm -rf "$data"; fail "bin/morvane did not use \$XDG_DATA_HOME/morvane/base.mdb"; }
rm -rf "$data"

for id in org.morvane.Vestrel org.morvane.Dolmira; do
    entry="$prefix/share/applications/$id.desktop"
    [ -f "$entry" ] || fail "$id.desktop missing"
    desktop-file-validate "$entry" || fail "desktop-file-validate: $id.desktop"
    for key in 'Name\[ru\]' 'GenericName\[ru\]' 'Comment\[ru\]' 'Keywords\[ru\]' Categories "Icon=$id"; do
        grep -q "^$key" "$entry" || fail "$id.desktop has no $key"
    done
    meta="$prefix/share/metainfo/$id.metainfo.xml"
    [ -f "$meta" ] || fail "$id.metainfo.xml missing"
    appstreamcli validate --no-net "$meta" || fail "appstreamcli: $id.metainfo.xml"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "$id.metainfo.xml names another entry"
    # A software centre shows pictures, where the program lives, where to
    # report a fault, and what this version brings.
    for element in '<screenshot type="default">' '<image type="source"' '<url type="homepage">https://' \
        '<url type="bugtracker">https://' '<release version="[0-9.]*" date="[0-9-]*">'; do
        grep -q "$element" "$meta" || fail "$id.metainfo.xml has no $element"
    done
    sed -n '/<release /,/<\/release>/p' "$meta" | grep -q '<p>' || fail "$id.metainfo.xml: the release has no description"
    # The window belongs to its menu entry: Qt 6.4 on X11 sets no application
    # id, only the class (the program's name); the entry is skipped where the
    # program is gone.
    program=${id#org.morvane.}
    grep -qx "StartupWMClass=$program" "$entry" || fail "$id.desktop: StartupWMClass is not $program"
    grep -qx "TryExec=$program" "$entry" || fail "$id.desktop: no TryExec=$program"
done
# A .vcf opened from a file manager goes to Vestrel as its argument.
vestrel="$prefix/share/applications/org.morvane.Vestrel.desktop"
grep -qx 'Exec=Vestrel %f' "$vestrel" || fail "Vestrel's entry takes no file"
grep -qx 'MimeType=text/vcard;text/x-vcard;' "$vestrel" || fail "Vestrel's entry opens no vCard"

autostart="$prefix/etc/xdg/autostart/org.morvane.Zoltrun.desktop"
[ -f "$autostart" ] || fail "autostart entry missing"
desktop-file-validate "$autostart" || fail "desktop-file-validate: autostart entry"
grep -qx 'Exec=Zoltrun' "$autostart" || fail "the autostart entry does not run Zoltrun"
# The entry stays behind as a conffile after `apt remove`: without TryExec
# the session would start a program that is gone.
grep -qx 'TryExec=Zoltrun' "$autostart" || fail "the autostart entry has no TryExec=Zoltrun"

for id in org.morvane.Vestrel org.morvane.Dolmira org.morvane.Zoltrun; do
    [ -s "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "scalable icon $id missing"
    for size in 16 22 24 32 48 64 128 256; do
        png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
        [ -s "$png" ] || fail "icon $id ${size}x${size} missing"
        # The PNG of a size folder has that size (bytes 16-23: width, height).
        dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
        expected="0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))"
        [ "$dims" = "$expected" ] || fail "icon $id in ${size}x${size} is not ${size}x${size}"
    done
done

[ -s "$prefix/share/doc/morvane/copyright" ] || fail "copyright missing"
gzip -t "$prefix/share/doc/morvane/changelog.gz" || fail "changelog.gz missing or broken"
# The users' guide in Russian: the README's part for users, whole.
guide=$(gzip -dc "$prefix/share/doc/morvane/README.ru.md.gz") || fail "the users' guide is missing or broken"
for heading in '## Установка и запуск' '## Где хранятся данные' '## Клавиши'; do
    echo "$guide" | grep -qx "$heading" || fail "the users' guide lacks \"$heading\""
done
! echo "$guide" | grep -q 'Для разработчиков' || fail "the users' guide holds the developers' part"
if find "$prefix" -name .portable -o -name base.mdb | grep -q .; then
    fail "the system install holds the portable folder's files"
fi
echo "install into $prefix: all checks passed"
