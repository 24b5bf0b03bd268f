#!/bin/sh
# Builds the two packages into build-package/packages and checks them:
#   morvane_VERSION_ARCH.deb           the system install under /usr (lintian: no errors)
#   morvane-VERSION-portable.tar.gz    one folder: the programs, Zoltrun's zoltrun-qt.so, morvane,
#                                      makebase, .portable, an empty base.mdb, README.txt, LICENSE
# The build is its own (build-package/, Release, prefix /usr, Debian's
# hardening flags), so build/ and its base.mdb are never touched.
#   CHECK_VERSION=1  also runs every unpacked program with --version, without
#                    a display, and wants exit status 0 and the version printed
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

# The window part of the archive's check, run under xvfb-run (below).
if [ "${1:-}" = "--portable-windows" ]; then
    dir=$2
    fail() { echo "FAIL: $*" >&2; exit 1; }
    # A date to remember falls today: Zoltrun shows it from its own base.mdb.
    sqlite3 "$dir/base.mdb" \
        "INSERT INTO TBL_DATES (DATES, FULLNAME) VALUES ('2000-' || strftime('%m-%d', 'now', 'localtime'), 'Проверка архива')"
    (cd / && QT_QPA_PLATFORM=xcb exec "$dir/Zoltrun" 2>/dev/null) &
    pid=$!
    alert=$(timeout 20 xdotool search --sync --onlyvisible --name '^Не забудь!$' | head -n 1)
    [ -n "$alert" ] || { kill $pid 2>/dev/null || true; fail "Zoltrun showed no alert for the date in its base.mdb"; }
    xdotool windowfocus --sync "$alert" key Escape
    wait $pid || fail "Zoltrun ended with status $? after the alert"
    # Without its base.mdb the folder is still portable: the missing file is
    # reported, Zoltrun ends with status 1 and creates nothing.
    rm "$dir/base.mdb"
    QT_QPA_PLATFORM=xcb "$dir/Zoltrun" 2>/dev/null &
    pid=$!
    box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ошибка$' | head -n 1)
    [ -n "$box" ] || { kill $pid 2>/dev/null || true; fail "no report of the missing base.mdb"; }
    xdotool windowfocus --sync "$box" key Return
    rc=0
    wait $pid || rc=$?
    [ $rc -eq 1 ] || fail "exit status $rc after the report, expected 1"
    [ ! -e "$dir/base.mdb" ] || fail "a missing base.mdb was created"
    exit 0
fi

tools/setup.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

build=build-package
# Debian's compiler and linker flags, all hardening included, for the
# programs and for Zoltrun's module alike.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
# What the packages hold, not the tests and benchmarks.
cmake --build $build --target Vestrel Dolmira Zoltrun ZoltrunModule morvane makebase packaging_docs portable_base
rm -rf $build/packages
(cd $build && cpack)

version=$(sed -n 's/^project(Morvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$(ls $build/packages/morvane_"$version"_*.deb)
tgz=$build/packages/morvane-$version-portable.tar.gz
[ -f "$deb" ] || fail "no .deb"
[ -f "$tgz" ] || fail "no portable archive"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "== $deb"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | sort >"$tmp/deb.list"
for path in /usr/bin/Vestrel /usr/bin/Dolmira /usr/bin/Zoltrun /usr/bin/morvane /usr/libexec/morvane/makebase \
    /usr/libexec/morvane/zoltrun-qt.so \
    /usr/share/applications/org.morvane.Vestrel.desktop /usr/share/applications/org.morvane.Dolmira.desktop \
    /etc/xdg/autostart/org.morvane.Zoltrun.desktop \
    /usr/share/metainfo/org.morvane.Vestrel.metainfo.xml /usr/share/metainfo/org.morvane.Dolmira.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/org.morvane.Zoltrun.svg \
    /usr/share/icons/hicolor/48x48/apps/org.morvane.Dolmira.png \
    /usr/share/man/man1/Vestrel.1.gz /usr/share/man/man1/Dolmira.1.gz /usr/share/man/man1/Zoltrun.1.gz \
    /usr/share/man/man1/morvane.1.gz \
    /usr/share/doc/morvane/copyright /usr/share/doc/morvane/changelog.gz /usr/share/doc/morvane/README.ru.md.gz; do
    grep -qx "$path" "$tmp/deb.list" || fail ".deb lacks $path"
done
! grep -E '/base\.mdb$|/\.portable$' "$tmp/deb.list" || fail ".deb holds the portable folder's files"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Each once: dpkg-shlibdeps finds the linked libraries, the list in
# packaging/CMakeLists.txt adds only what no program links.
for dep in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6svg6 qt6-translations-l10n libc6 libxcb-ewmh2 libxcb-icccm4; do
    count=$(echo "$depends" | tr ',' '\n' | grep -c "^ *$dep\( \|$\)" || true)
    [ "$count" = 1 ] || fail ".deb names $dep $count times in Depends, expected once"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
! echo "$recommends" | grep -q qt6-translations-l10n || fail "qt6-translations-l10n is only recommended"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/xdg/autostart/org.morvane.Zoltrun.desktop ||
    fail "the autostart entry is not a conffile"
# Every program in /usr/bin has its man page.
for program in $(grep '^/usr/bin/.' "$tmp/deb.list"); do
    grep -qx "/usr/share/man/man1/$(basename "$program").1.gz" "$tmp/deb.list" || fail "$program has no man page"
done
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

mkdir "$tmp/root"
dpkg -x "$deb" "$tmp/root"
for program in usr/bin/Vestrel usr/bin/Dolmira usr/bin/Zoltrun usr/bin/morvane usr/libexec/morvane/makebase; do
    [ -x "$tmp/root/$program" ] || fail "$program not executable after dpkg -x"
done
module=usr/libexec/morvane/zoltrun-qt.so
[ -f "$tmp/root/$module" ] && [ ! -x "$tmp/root/$module" ] || fail "$module is not a plain, not executable file"
# Every ELF file alike: its libraries found, stripped, and hardened as
# Debian's flags make it (read-only relocations, bound at once, position
# independent, the stack protector).
for file in usr/bin/Vestrel usr/bin/Dolmira usr/bin/Zoltrun usr/bin/morvane usr/libexec/morvane/makebase $module; do
    elf=$tmp/root/$file
    ! ldd "$elf" | grep 'not found' || fail "$file misses a library"
    ! readelf -S "$elf" | grep -qE '\.symtab|\.debug_' || fail "$file is not stripped"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$file has no read-only relocations"
    readelf -dW "$elf" | grep -qE 'BIND_NOW|FLAGS.*\bNOW\b' || fail "$file is not bound at once (-z now)"
    readelf -hW "$elf" | grep -q 'DYN (' || fail "$file is not position independent"
    readelf --dyn-syms -W "$elf" | grep -q '__stack_chk_fail' || fail "$file has no stack protector"
done
# The module was compiled with the programs' flags: the checked C functions
# (_FORTIFY_SOURCE; morvane calls none of the functions that have them).
readelf --dyn-syms -W "$tmp/root/$module" | grep -qE '__[a-z_]+_chk@' ||
    fail "$module uses no checked C function (_FORTIFY_SOURCE)"
# Installing the .deb brings every Qt library the module links.
for lib in $(readelf -dW "$tmp/root/$module" | sed -n 's/.*Shared library: \[lib\(Qt6[A-Za-z]*\)\.so\.6\]/\1/p'); do
    package=lib$(echo "$lib" | tr 'A-Z' 'a-z')6
    echo "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends lacks $package, which $module links"
done
"$tmp/root/usr/libexec/morvane/makebase" "$tmp/made.mdb" || fail "the unpacked makebase fails"
[ "$(sqlite3 "$tmp/made.mdb" "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'TBL_%'")" = 4 ] ||
    fail "the unpacked makebase made no database with the four tables"

check_version() {
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" --version) || fail "$1 --version: status $?"
    [ "$out" = "$(basename "$1") $version" ] || fail "$1 --version does not print '$(basename "$1") $version': $out"
}
if [ "${CHECK_VERSION:-0}" = 1 ]; then
    for program in Vestrel Dolmira Zoltrun morvane; do check_version "$tmp/root/usr/bin/$program"; done
fi

echo "== $tgz"
top=morvane-$version-portable
tar -tzf "$tgz" | sed 's|/$||' | sort >"$tmp/tgz.list"
printf '%s\n' "$top/.portable" "$top/Dolmira" "$top/LICENSE" "$top/README.txt" "$top/Vestrel" \
    "$top/Zoltrun" "$top/base.mdb" "$top/makebase" "$top/morvane" "$top/zoltrun-qt.so" | sort >"$tmp/tgz.expected"
diff -u "$tmp/tgz.expected" "$tmp/tgz.list" || fail "the archive holds other files than expected"
mkdir "$tmp/unpacked"
tar -xzf "$tgz" -C "$tmp/unpacked"
dir=$tmp/unpacked/$top
[ ! -s "$dir/.portable" ] || fail ".portable is not empty"
[ "$(sqlite3 "$dir/base.mdb" "SELECT (SELECT count(*) FROM TBL_FOLDERS) + (SELECT count(*) FROM TBL_PRIVATE) +
    (SELECT count(*) FROM TBL_DATES) + (SELECT count(*) FROM TBL_PROBLEMS)")" = 0 ] || fail "base.mdb is not empty"
# Started from anywhere, with nothing due, Zoltrun reads its own folder's
# base.mdb and ends at once without a display.
(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$dir/Zoltrun") || fail "Zoltrun from the archive: status $?"
# morvane, started from anywhere, checks the folder's own base.mdb.
out=$(cd / && env -u MORVANE_DATABASE "$dir/morvane" check) || fail "morvane check from the archive: status $?"
echo "$out" | grep -q '^Проверка: файл цел' || fail "morvane check from the archive: $out"
if [ "${CHECK_VERSION:-0}" = 1 ]; then
    for program in Vestrel Dolmira Zoltrun morvane; do check_version "$dir/$program"; done
fi
xvfb-run -a -s "-screen 0 1024x768x24" sh "$root/tools/package.sh" --portable-windows "$dir" ||
    fail "the archive's Zoltrun on a display"
echo "packages built and checked: $deb $tgz"
