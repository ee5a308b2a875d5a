#!/usr/bin/env bash
# Checks what `cmake --install` and `cpack -G DEB` make of a build folder.
#   check-install.sh files  <build> <source>   installed files, desktop entry, metadata, icons
#   check-install.sh deb    <build> <source>   the Debian package's control data and contents
#   check-install.sh starts <build> <source>   the installed program starts and keeps running
# A part whose tool is missing is skipped with a message (exit 77, which CTest reports as skipped).
set -uo pipefail

mode=${1:?mode}
build=$(cd "${2:?build folder}" && pwd)
source=$(cd "${3:?source folder}" && pwd)

app_id=io.github.movarin.Movarin
sizes=(16 32 48 64 128 256)
mime_types=(video/mpeg video/x-msvideo video/mp4 video/quicktime video/x-ms-wmv video/x-matroska
    video/webm video/x-flv video/3gpp video/mp2t video/ogg video/x-m4v video/x-ms-asf)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
ok() { echo "ok: $*"; }
skip() {
    echo "SKIP: $*"
    exit 77
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || version=$(sed -n 's/^movarin_VERSION:STATIC=//p' "$build/CMakeCache.txt")

install_tree() {
    # The prefix ends in /usr so that the tree looks like a system for the AppStream tools.
    root=$tmp/root
    prefix=$root/usr
    if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
        cat "$tmp/install.log"
        echo "FAIL: cmake --install failed"
        exit 1
    fi
}

# Value of a key in the [Desktop Entry] group.
desktop_value() {
    awk -v key="$2" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2) }
    ' "$1"
}

# Width x height read from a PNG's IHDR chunk; empty when the file is not a PNG.
png_size() {
    local signature
    signature=$(od -An -tu1 -N8 "$1" | tr -s ' ' | sed 's/^ //;s/ $//')
    [ "$signature" = "137 80 78 71 13 10 26 10" ] || return 0
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ printf "%dx%d\n", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}

check_files() {
    install_tree
    local bin=$prefix/bin/movarin
    if [ -f "$bin" ] && [ -x "$bin" ] && [ "$(head -c4 "$bin" | od -An -c | tr -d ' ')" = "177ELF" ]; then
        ok "bin/movarin is an executable program"
    else
        fail "bin/movarin missing or not an executable ELF file"
    fi

    local desktop=$prefix/share/applications/$app_id.desktop
    if [ ! -f "$desktop" ]; then
        fail "desktop entry $desktop missing"
    else
        local key expected actual
        while IFS='|' read -r key expected; do
            actual=$(desktop_value "$desktop" "$key")
            [ "$actual" = "$expected" ] && ok "desktop $key=$actual" ||
                fail "desktop $key is '$actual', expected '$expected'"
        done <<'EOF'
Type|Application
Name|Movarin
GenericName|Convertisseur de vidéos pour internet
Exec|movarin %F
Icon|movarin
Terminal|false
DBusActivatable|true
EOF
        [ -n "$(desktop_value "$desktop" Comment)" ] && ok "desktop Comment set" ||
            fail "desktop Comment missing"
        local exec
        exec=$(desktop_value "$desktop" Exec)
        [ -x "$prefix/bin/${exec%% *}" ] && ok "Exec names the installed program" ||
            fail "Exec '$exec' does not name a program in bin/"
        local categories=";$(desktop_value "$desktop" Categories)"
        for c in AudioVideo Video; do
            [[ "$categories" == *";$c;"* ]] || fail "Categories lacks $c"
        done
        local mimes=";$(desktop_value "$desktop" MimeType)"
        for m in "${mime_types[@]}"; do
            [[ "$mimes" == *";$m;"* ]] && ok "MimeType has $m" || fail "MimeType lacks $m"
        done
        if command -v desktop-file-validate >/dev/null; then
            local out
            out=$(desktop-file-validate "$desktop" 2>&1)
            if [ $? -ne 0 ] || grep -qiE 'error|warning' <<<"$out"; then
                fail "desktop-file-validate: $out"
            else
                ok "desktop-file-validate accepts the desktop entry"
            fi
        else
            echo "note: desktop-file-validate missing (package desktop-file-utils), not run"
        fi
    fi

    # What the session bus starts when the desktop opens the entry through its bus name.
    local service=$prefix/share/dbus-1/services/$app_id.service
    if [ ! -f "$service" ]; then
        fail "D-Bus service file $service missing"
    else
        grep -qxF "[D-BUS Service]" "$service" && grep -qxF "Name=$app_id" "$service" &&
            ok "D-Bus service $app_id" || fail "D-Bus service file does not name $app_id"
        grep -qxF "Exec=$prefix/bin/movarin --gapplication-service" "$service" &&
            ok "D-Bus service starts the installed program" ||
            fail "D-Bus service Exec is '$(sed -n 's/^Exec=//p' "$service")'"
    fi

    local metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
    if [ ! -f "$metainfo" ]; then
        fail "metadata $metainfo missing"
    else
        grep -q "<id>$app_id</id>" "$metainfo" && ok "metadata id $app_id" || fail "metadata id is not $app_id"
        grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" &&
            ok "metadata launches $app_id.desktop" || fail "metadata does not launch $app_id.desktop"
        grep -q "<release version=\"$version\"" "$metainfo" && ok "metadata names release $version" ||
            fail "metadata has no release $version"
        if command -v appstreamcli >/dev/null; then
            # The tree check also ties the metadata to its desktop entry and icon.
            if appstreamcli validate-tree --no-net --strict "$root" >"$tmp/appstream.log" 2>&1; then
                ok "appstreamcli validate-tree --strict accepts the tree"
            else
                fail "appstreamcli validate-tree: $(cat "$tmp/appstream.log")"
            fi
        else
            echo "note: appstreamcli missing (package appstream), not run"
        fi
    fi

    local svg=$prefix/share/icons/hicolor/scalable/apps/movarin.svg
    cmp -s "$svg" "$source/resources/images/logo.svg" && ok "scalable icon is the logo" ||
        fail "scalable icon $svg missing or not the logo"
    local size png
    for size in "${sizes[@]}"; do
        png=$prefix/share/icons/hicolor/${size}x${size}/apps/movarin.png
        if [ ! -f "$png" ]; then
            fail "icon $png missing"
        elif [ "$(png_size "$png")" = "${size}x${size}" ]; then
            ok "icon ${size}x${size} is a PNG of that size"
        else
            fail "icon $png is '$(png_size "$png")', expected ${size}x${size}"
        fi
    done

    local doc=$prefix/share/doc/movarin
    [ -s "$doc/copyright" ] && ok "copyright file" || fail "$doc/copyright missing"
    for gz in "$doc/changelog.gz" "$prefix/share/man/man1/movarin.1.gz"; do
        gzip -t "$gz" 2>/dev/null && ok "$(basename "$gz") is gzip data" || fail "$gz missing or not gzip data"
    done
    zcat "$doc/changelog.gz" 2>/dev/null | head -1 | grep -q "^movarin ($version) " &&
        ok "changelog starts with version $version" || fail "changelog does not start with version $version"
    finish
}

check_deb() {
    command -v cpack >/dev/null || skip "cpack missing (package cmake)"
    command -v dpkg-deb >/dev/null || skip "dpkg-deb missing (package dpkg)"
    command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps missing (package dpkg-dev)"
    [ -f "$build/CPackConfig.cmake" ] || skip "$build has no CPackConfig.cmake"
    if ! (cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1; then
        cat "$tmp/cpack.log"
        echo "FAIL: cpack -G DEB failed"
        exit 1
    fi
    local arch debs deb
    arch=$(dpkg --print-architecture)
    debs=("$tmp"/pkg/*.deb)
    deb=$tmp/pkg/movarin_${version}_${arch}.deb
    if [ "${#debs[@]}" -eq 1 ] && [ -f "$deb" ]; then
        ok "one package, named $(basename "$deb")"
    else
        fail "expected only $(basename "$deb"), got: ${debs[*]##*/}"
        finish
    fi

    local field expected actual
    while IFS='|' read -r field expected; do
        actual=$(dpkg-deb -f "$deb" "$field")
        [ "$actual" = "$expected" ] && ok "$field: $actual" || fail "$field is '$actual', expected '$expected'"
    done <<EOF
Package|movarin
Version|$version
Architecture|$arch
Section|video
EOF
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] && ok "Maintainer set" || fail "Maintainer missing"
    [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 2 ] && ok "Description has a long part" ||
        fail "Description lacks a long part"
    local depends
    depends=", $(dpkg-deb -f "$deb" Depends),"
    [[ "$depends" =~ ,\ ffmpeg[\ ,] ]] && ok "Depends on ffmpeg" || fail "Depends lacks ffmpeg: $depends"
    # dpkg-shlibdeps ran on the program itself: Qt's widgets library is among the dependencies.
    [[ "$depends" =~ ,\ libqt6widgets6[\ ,] ]] && ok "Depends on libqt6widgets6 (shared library scan)" ||
        fail "Depends lacks libqt6widgets6: $depends"

    dpkg-deb -c "$deb" | awk '{ print $NF }' >"$tmp/contents"
    local path
    for path in ./usr/bin/movarin ./usr/share/applications/$app_id.desktop \
        ./usr/share/metainfo/$app_id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/movarin.svg \
        ./usr/share/doc/movarin/copyright ./usr/share/doc/movarin/changelog.gz \
        ./usr/share/man/man1/movarin.1.gz ./usr/share/dbus-1/services/$app_id.service; do
        grep -qxF "$path" "$tmp/contents" && ok "package holds $path" || fail "package lacks $path"
    done
    for size in "${sizes[@]}"; do
        path=./usr/share/icons/hicolor/${size}x${size}/apps/movarin.png
        grep -qxF "$path" "$tmp/contents" || fail "package lacks $path"
    done

    dpkg-deb -x "$deb" "$tmp/unpacked"
    grep -qxF "Exec=/usr/bin/movarin --gapplication-service" \
        "$tmp/unpacked/usr/share/dbus-1/services/$app_id.service" &&
        ok "the package's D-Bus service starts /usr/bin/movarin" ||
        fail "the package's D-Bus service does not start /usr/bin/movarin"
    if command -v readelf >/dev/null; then
        if readelf -S "$tmp/unpacked/usr/bin/movarin" | grep -qE '\.debug_|\.symtab'; then
            fail "usr/bin/movarin in the package is not stripped"
        else
            ok "usr/bin/movarin is stripped"
        fi
    fi

    if command -v lintian >/dev/null; then
        lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1
        local status=$?
        cat "$tmp/lintian.log"
        [ $status -eq 0 ] && ok "lintian reports no error" || fail "lintian reports errors"
    else
        echo "note: lintian missing (package lintian), not run"
    fi
    finish
}

check_starts() {
    install_tree
    local home=$tmp/home
    mkdir -p "$home/config" "$home/runtime"
    chmod 700 "$home/runtime"
    # Stopped by the timeout (124, or 137 if it needed SIGKILL) means it started and kept running;
    # anything else is a failure.
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime QT_QPA_PLATFORM=offscreen \
        timeout -k 5 5 "$prefix/bin/movarin" >"$tmp/run.log" 2>&1
    local status=$?
    if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        ok "the installed program started and ran until stopped"
    else
        cat "$tmp/run.log"
        fail "the installed program ended by itself with status $status"
    fi
    finish
}

case $mode in
files) check_files ;;
deb) check_deb ;;
starts) check_starts ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
