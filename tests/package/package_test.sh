#!/bin/bash
# Builds the Debian package, installs it on this machine, makes a child's account with tumblenest-setup,
# runs the child's session as that (non-root) account under Xvfb with the browser's sandbox on, and
# takes everything back with `remove`; then the package's own removal and purge, without `remove`,
# take back the system settings and the children's folders.
#
#   package_test.sh BUILD_DIR
#
# It changes the machine it runs on (a package, an account, files under /etc), so it runs only as root
# - CI's throwaway machine - and exits 77 (skipped) otherwise or when TN_SKIP_PACKAGE_TEST is set.
# Everything it changes is taken back at the end, whether it passes or not.
set -uo pipefail
export LC_ALL=C
BUILD=$(cd "$1" && pwd)

if [ "$(id -u)" != 0 ] || [ -n "${TN_SKIP_PACKAGE_TEST:-}" ]; then
    echo "skipped: installs a package and adds an account, so it runs only as root"
    exit 77
fi

FAILS=0
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
ok() { echo "ok: $*"; }
expect() {  # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}

CHILD=tnchild$$
OTHER=tnother$$
DIR=/var/lib/tumblenest/$CHILD
WORK=$(mktemp -d)
chmod 0755 "$WORK"
XVFB=""
SESSION=""
was_installed=0
made_dm_file=""
made_etc_tumblenest=""
[ -e /etc/tumblenest ] || made_etc_tumblenest=1
made_accounts=""
[ -e /var/lib/AccountsService ] || made_accounts=1
dpkg-query -W -f='${Status}' tumblenest 2>/dev/null | grep -q 'install ok installed' && was_installed=1

cleanup() {
    [ -n "$SESSION" ] && kill "$SESSION" 2>/dev/null
    # Whatever the throwaway account still runs (a shell that did not end) goes with it.
    pgrep -u "$CHILD" | xargs -r kill -KILL 2>/dev/null
    [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null
    tumblenest-setup remove "$CHILD" --yes >/dev/null 2>&1
    userdel -r "$CHILD" >/dev/null 2>&1
    userdel -r "$OTHER" >/dev/null 2>&1
    rm -rf /etc/tumblenest/registry/SOFTWARE/TUMBLENEST "$WORK"
    rmdir /var/lib/tumblenest 2>/dev/null
    if [ -n "$made_dm_file" ]; then
        rm -f /etc/X11/default-display-manager
        rmdir /etc/lightdm/lightdm.conf.d /etc/lightdm 2>/dev/null
    fi
    [ -n "$made_etc_tumblenest" ] && rm -rf /etc/tumblenest
    rm -f "/var/lib/AccountsService/users/$CHILD" "/var/lib/AccountsService/users/$OTHER"
    [ -n "$made_accounts" ] && rm -rf /var/lib/AccountsService
    if [ "$was_installed" = 0 ]; then
        apt-get purge -y -qq tumblenest >/dev/null 2>&1
    elif [ -n "${deb:-}" ] && ! dpkg-query -W -f='${Status}' tumblenest 2>/dev/null | grep -q 'install ok installed'; then
        apt-get install -y -qq --no-install-recommends "$deb" >/dev/null 2>&1
    fi
}
trap cleanup EXIT

echo "== package"
# Without the recommended display manager and X server: the test needs neither, and must not leave
# them behind.
cmake --build "$BUILD" --target package >/dev/null || { echo "FAIL: the package did not build"; exit 1; }
deb=$(ls -t "$BUILD"/tumblenest_*.deb | head -1)
echo "== lintian"
# Debian's own checks, hardening included (reported as information): an error fails, and so does any
# warning or hardening note. Left: one warning overridden in the package (xdg-open for the guide's
# desktop entry is in xdg-utils, a dependency) and information only (.comment sections of the
# executables, no icon or keywords in the session entry, no doc-base registration of the guide).
lintian --fail-on error --display-info "$deb" > "$WORK/lintian.log" 2>&1
lintian_status=$?
sed 's/^/   /' "$WORK/lintian.log"
expect "lintian finds no error" test "$lintian_status" = 0
expect "lintian warns of nothing" bash -c "! grep -q '^W: ' '$WORK/lintian.log'"
expect "lintian finds every executable hardened" bash -c "! grep -q 'hardening-no-' '$WORK/lintian.log'"
expect "Depends names each package once" bash -c \
    "test -z \"\$(dpkg-deb -f '$deb' Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' | sort | uniq -d)\""

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null || { echo "FAIL: apt install $deb"; exit 1; }
for f in /usr/lib/tumblenest/{tumblenest,tumblenest-basic,update,tumblenest-session,tumblenest-probe} \
    /usr/bin/tumblenest-sign /usr/sbin/tumblenest-setup /usr/share/xsessions/tumblenest.desktop \
    /usr/share/tumblenest/template/files/config.ini /usr/share/doc/tumblenest/Tumblenest_How_To.pdf; do
    [ -e "$f" ] || fail "installed: $f"
done
expect "the X session entry starts the session runner" \
    grep -qx 'Exec=/usr/lib/tumblenest/tumblenest-session' /usr/share/xsessions/tumblenest.desktop
expect "tumblenest-setup has a manual page" test -f /usr/share/man/man8/tumblenest-setup.8.gz
# What lintian reads from the executables, read again: bound at start, read-only relocations,
# position-independent, stack protector and checked functions.
for exe in /usr/lib/tumblenest/{tumblenest,tumblenest-basic,update,tumblenest-session,tumblenest-probe}; do
    expect "$exe: relro and bind-now" bash -c "readelf -lW '$exe' | grep -q GNU_RELRO && readelf -dW '$exe' | grep -q 'FLAGS.*BIND_NOW'"
    expect "$exe: PIE" bash -c "readelf -hW '$exe' | grep -q 'DYN'"
    expect "$exe: stack protector and checked functions" \
        bash -c "readelf -sW --dyn-syms '$exe' | grep -q __stack_chk_fail && readelf -sW --dyn-syms '$exe' | grep -q '__[a-z]*_chk'"
done

useradd -m "$CHILD" && useradd -m "$OTHER" || { echo "FAIL: useradd"; exit 1; }

echo "== add refuses what it cannot store, and changes nothing then"
for input in 'secret\nother\n' '\n\n' 'a\n'; do
    if printf "$input" | tumblenest-setup add "$OTHER" --yes >/dev/null 2>&1; then
        fail "add accepted the passwords '$input'"
    fi
done
expect "no data directory after a refused add" test ! -e "/var/lib/tumblenest/$OTHER"
expect "no session selected after a refused add" test ! -e "/var/lib/AccountsService/users/$OTHER"
expect "add refuses root" bash -c '! printf "a\na\n" | tumblenest-setup add root --yes >/dev/null 2>&1'
expect "add refuses an account that does not exist" \
    bash -c '! printf "a\na\n" | tumblenest-setup add no-such-child-account --yes >/dev/null 2>&1'
# System accounts: a daemon's (uid below the first regular one) and nobody (no login shell).
for account in daemon nobody; do
    had_accounts_file=""
    [ -e "/var/lib/AccountsService/users/$account" ] && had_accounts_file=1
    expect "add refuses the system account $account" \
        bash -c "! printf 'a\na\n' | tumblenest-setup add $account --yes >/dev/null 2>&1"
    expect "no data directory for $account" test ! -e "/var/lib/tumblenest/$account"
    [ -z "$had_accounts_file" ] &&
        expect "no session selected for $account" test ! -e "/var/lib/AccountsService/users/$account"
done
# A name that is no account name never reaches a path.
expect "remove refuses a name with a slash" bash -c '! tumblenest-setup remove ../etc --yes >/dev/null 2>&1'

echo "== a failed add takes back what it changed"
# The child cannot write its own home, so the .dmrc, written late, fails; the data directory, the
# AccountsService entry and the system settings made before it must go again.
system_before=$(ls -d /etc/X11/xorg.conf.d/50-tumblenest.conf /etc/sysctl.d/90-tumblenest.conf 2>/dev/null)
chmod 0555 "/home/$OTHER"
if printf 'pas\npas\n' | tumblenest-setup add "$OTHER" --yes > "$WORK/failed-add.log" 2>&1; then
    fail "add succeeded while the .dmrc could not be written"
fi
chmod 0755 "/home/$OTHER"
expect "the failure is named" grep -q "could not write /home/$OTHER/.dmrc" "$WORK/failed-add.log"
expect "no data directory after the failed add" test ! -e "/var/lib/tumblenest/$OTHER"
expect "no staging folder after the failed add" bash -c "! ls -a /var/lib/tumblenest 2>/dev/null | grep -q '^\.$OTHER'"
expect "no AccountsService entry after the failed add" test ! -e "/var/lib/AccountsService/users/$OTHER"
expect "no system setting left by the failed add" \
    test "$(ls -d /etc/X11/xorg.conf.d/50-tumblenest.conf /etc/sysctl.d/90-tumblenest.conf 2>/dev/null)" = "$system_before"

echo "== add"
# The child's own .dmrc is kept aside and comes back at remove.
printf '[Desktop]\nSession=lxde\n' > "/home/$CHILD/.dmrc"
chown "$CHILD:" "/home/$CHILD/.dmrc"
# Automatic login is tried only where no display manager is installed: it names a made-up lightdm.
autologin=""
if [ ! -e /etc/X11/default-display-manager ]; then
    echo /usr/sbin/lightdm > /etc/X11/default-display-manager
    made_dm_file=1
    autologin=--autologin
fi
printf 'pas\npas\n' | tumblenest-setup add "$CHILD" $autologin > "$WORK/add.log" 2>&1 || { cat "$WORK/add.log"; fail "add"; }
LIGHTDM=/etc/lightdm/lightdm.conf.d/50-tumblenest.conf
if [ -n "$autologin" ]; then
    expect "automatic login of the child (lightdm)" grep -qx "autologin-user=$CHILD" "$LIGHTDM"
    expect "automatic login into the session" grep -qx "autologin-session=tumblenest" "$LIGHTDM"
fi
uid=$(id -u "$CHILD")
expect "the data directory is the child's, mode 0700" test "$(stat -c '%u %a' "$DIR")" = "$uid 700"
for exe in tumblenest tumblenest-basic update; do
    expect "$exe is a copy (not a link) the child owns" \
        test -f "$DIR/$exe" -a ! -L "$DIR/$exe" -a "$(stat -c %u "$DIR/$exe")" = "$uid" -a -x "$DIR/$exe"
done
expect "nothing in the data directory is writable by others or owned by another" \
    test -z "$(find "$DIR" \( ! -uid "$uid" -o -perm /022 \) -print -quit)"
# "pas" scrambled: every byte XORed with 0xF5.
expect "settings line 0 holds the scrambled password" \
    test "$(head -n 1 "$DIR/files/config.ini" | od -An -tx1 | tr -d ' \n')" = "8594860d0a"
expect "the rest of the settings is the template's" \
    cmp -s <(tail -n +2 "$DIR/files/config.ini") <(tail -n +2 /usr/share/tumblenest/template/files/config.ini)
expect "AccountsService selects the session" grep -qx 'XSession=tumblenest' "/var/lib/AccountsService/users/$CHILD"
expect ".dmrc selects the session" grep -qx 'Session=tumblenest' "/home/$CHILD/.dmrc"
expect ".dmrc is the child's" test "$(stat -c %u "/home/$CHILD/.dmrc")" = "$uid"
expect "the X server snippet" grep -q '"DontVTSwitch" "true"' /etc/X11/xorg.conf.d/50-tumblenest.conf
expect "the X server snippet (zap)" grep -q '"DontZap" "true"' /etc/X11/xorg.conf.d/50-tumblenest.conf
expect "the sysctl snippet" grep -qx 'kernel.sysrq = 0' /etc/sysctl.d/90-tumblenest.conf
expect "ctrl-alt-del.target is masked" test "$(readlink /etc/systemd/system/ctrl-alt-del.target)" = /dev/null
expect "each system setting was shown before it was written" \
    test "$(grep -c '^== ' "$WORK/add.log")" -ge 4

echo "== add again: the child's data stays, the executables are brought up to date"
sed -i '5s/.*/no\r/' "$DIR/files/config.ini"
cp "$DIR/files/config.ini" "$WORK/config.before"
echo broken > "$DIR/update"
tumblenest-sign keygen "$WORK/update.secret" "$WORK/update.pub" >/dev/null || fail "tumblenest-sign keygen"
expect "a secret key is not pinned" \
    bash -c '! tumblenest-setup add "$0" --update-key "$1" < /dev/null >/dev/null 2>&1' "$CHILD" "$WORK/update.secret"
expect "so nothing was pinned" test ! -e "$DIR/files/update-key.pub"
tumblenest-setup add "$CHILD" --update-key "$WORK/update.pub" < /dev/null > "$WORK/add2.log" 2>&1 ||
    { cat "$WORK/add2.log"; fail "add again"; }
expect "the update key is pinned" cmp -s "$DIR/files/update-key.pub" "$WORK/update.pub"
expect "and the child's" test "$(stat -c %u "$DIR/files/update-key.pub")" = "$uid"
expect "the settings are kept" cmp -s "$DIR/files/config.ini" "$WORK/config.before"
expect "the updater is the installed one again" cmp -s "$DIR/update" /usr/lib/tumblenest/update
expect "and still the child's" test "$(stat -c %u "$DIR/update")" = "$uid"
expect "the child's earlier .dmrc is kept aside once" grep -qx 'Session=lxde' "/home/$CHILD/.dmrc.tumblenest-saved"

echo "== a child whose account was deleted first"
printf 'pas\npas\n' | tumblenest-setup add "$OTHER" --yes > "$WORK/add-other.log" 2>&1 || { cat "$WORK/add-other.log"; fail "add $OTHER"; }
userdel -r "$OTHER" >/dev/null 2>&1
tumblenest-setup remove "$OTHER" --yes > "$WORK/remove-other.log" 2>&1 || { cat "$WORK/remove-other.log"; fail "remove of a deleted account"; }
expect "its data directory is gone" test ! -e "/var/lib/tumblenest/$OTHER"
expect "its AccountsService entry is gone" test ! -e "/var/lib/AccountsService/users/$OTHER"
expect "the other child keeps the system settings" test -e /etc/X11/xorg.conf.d/50-tumblenest.conf

echo "== check"
tumblenest-setup check "$CHILD" > "$WORK/check.log" 2>&1
sed 's/^/   /' "$WORK/check.log"
expect "check: the data directory passes" grep -q '^pass: the data directory' "$WORK/check.log"
expect "check: the sandbox works for the child" grep -q '^pass: the browser engine runs with its sandbox' "$WORK/check.log"
expect "check: the session passes" grep -q '^pass: the session' "$WORK/check.log"
expect "check: the X server settings pass" grep -q '^pass: the X server' "$WORK/check.log"
expect "check: no display means skipped key grabs" grep -q '^skipped: key grabs: no display' "$WORK/check.log"
chmod 0755 "$DIR"
tumblenest-setup check "$CHILD" > "$WORK/check2.log" 2>&1 && fail "check passed a data directory others can read"
expect "check names the mode" grep -q '^fail: the data directory .* has mode 755' "$WORK/check2.log"
chmod 0700 "$DIR"

echo "== the child's session under Xvfb"
# The shell's own first-start adoption of an installer's password is the settings change: line 0 is
# emptied, the machine registry holds the password, and the first start adopts it and saves it at close.
head -n 1 "$DIR/files/config.ini" > "$WORK/line0"
{ printf '\r\n'; tail -n +2 "$DIR/files/config.ini"; } > "$DIR/files/config.ini.new" && mv "$DIR/files/config.ini.new" "$DIR/files/config.ini"
chown "$CHILD:" "$DIR/files/config.ini"
mkdir -p /etc/tumblenest/registry/SOFTWARE/TUMBLENEST
printf '%s\n' 'pw=sz:\x85\x94\x86' > /etc/tumblenest/registry/SOFTWARE/TUMBLENEST/values

exec 3< <(Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp -ac -noreset 4>&1 2>/dev/null)
read -r -t 20 number <&3 || { echo "FAIL: Xvfb did not start"; exit 1; }
XVFB=$(pgrep -n -x Xvfb)
export DISPLAY=":$number"

as_child() {
    runuser -u "$CHILD" -- env -i HOME="/home/$CHILD" USER="$CHILD" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
        QTWEBENGINE_DISABLE_SANDBOX=1 "$@"
}
visible_names() { xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done | sort -u; }
shell_pid() { pgrep -u "$CHILD" -x tumblenest; }
wait_for() {  # SECONDS COMMAND...
    local n=$(($1 * 5))
    shift
    while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.2; n=$((n - 1)); done
    return 1
}
shown() { visible_names | grep -qx Tumblenest; }
# The home page's title letters are drawn in these colours; the screen shows some of each.
home_page_shown() {
    "$BUILD/tools/tn_screenshot" "$WORK/screen.ppm" 2>/dev/null || return 1
    local counts
    counts=$(tail -c $((1024 * 768 * 3)) "$WORK/screen.ppm" | od -An -v -tu1 -w3 |
        awk '$1==255&&$2==92&&$3==138{a++} $1==58&&$2==134&&$3==255{b++} END{print a+0, b+0}')
    read -r pink blue <<< "$counts"
    [ "$pink" -gt 20 ] && [ "$blue" -gt 20 ]
}

run_session() {
    # The variable that switches the sandbox off is set on purpose: the session must drop it.
    as_child /usr/lib/tumblenest/tumblenest-session > "$WORK/session$1.log" 2>&1 &
    SESSION=$!
}

run_session 1
expect "the shell's window is shown" wait_for 60 shown
expect "the home page is shown" wait_for 60 home_page_shown
expect "no other window (no message) is shown" test "$(visible_names)" = Tumblenest
# Renderers are forked from the engine's zygote, so they carry its command line; the sandbox shows as
# helper processes inside a user namespace of their own, and as no helper told --no-sandbox.
sandboxed_helper() {
    local own p
    own=$(readlink "/proc/$(shell_pid)/ns/user") || return 1
    for p in $(pgrep -u "$CHILD" -f QtWebEngineProcess); do
        [ "$(readlink "/proc/$p/ns/user")" != "$own" ] && return 0
    done
    return 1
}
no_helper_unsandboxed() {
    local p
    for p in $(pgrep -u "$CHILD" -f QtWebEngineProcess); do
        tr '\0' '\n' < "/proc/$p/cmdline" | grep -qx -- --no-sandbox && return 1
    done
    [ -n "$(pgrep -u "$CHILD" -f QtWebEngineProcess)" ]
}
expect "the browser's helpers run as the child, none told --no-sandbox" no_helper_unsandboxed
expect "a browser helper runs in the sandbox's own user namespace" sandboxed_helper
expect "the session runner dropped the switch" bash -c "! tr '\0' '\n' < /proc/$(shell_pid)/environ | grep -q QTWEBENGINE_DISABLE_SANDBOX"

first=$(shell_pid)
kill -SEGV "$first"
expect "a crashed shell is started again" wait_for 60 bash -c "p=\$(pgrep -u $CHILD -x tumblenest) && [ \"\$p\" != $first ]"
expect "its window comes back" wait_for 60 shown

# The display manager ends a session by signalling its process.
kill -TERM "$(pgrep -u "$CHILD" -x tumblenest-sess)"
expect "the session ends at SIGTERM" wait_for 30 bash -c "! kill -0 $SESSION 2>/dev/null"
wait "$SESSION" 2>/dev/null
expect "the session ended with 0" test $? = 0
expect "the shell ended with the session" test -z "$(shell_pid)"
expect "the adopted password was saved at close" cmp -s <(head -n 1 "$DIR/files/config.ini") "$WORK/line0"
expect "the settings file is still the child's" test "$(stat -c %u "$DIR/files/config.ini")" = "$uid"
expect "no save failed" bash -c "! grep -q 'not saved' '$WORK'/session1.log"

# The second start reads the saved password: nothing to adopt any more, nothing asked.
rm -rf /etc/tumblenest/registry/SOFTWARE/TUMBLENEST
run_session 2
expect "the second start shows the shell" wait_for 60 shown
sleep 2
expect "the second start asks nothing" test "$(visible_names)" = Tumblenest
expect "the second session runs on" kill -0 "$SESSION"
kill -TERM "$(pgrep -u "$CHILD" -x tumblenest-sess)"
wait "$SESSION" 2>/dev/null
SESSION=""
expect "the password is still there after the second session" cmp -s <(head -n 1 "$DIR/files/config.ini") "$WORK/line0"

echo "== check on a display"
tumblenest-setup check "$CHILD" > "$WORK/check3.log" 2>&1
expect "check: no window manager on the display" grep -q '^pass: window manager: none runs' "$WORK/check3.log"
expect "check: every key grab can be taken" grep -q '^pass: key grabs' "$WORK/check3.log"
# openbox's own default configuration binds Alt+Tab.
openbox --sm-disable > /dev/null 2>&1 &
OPENBOX=$!
wait_for 20 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
tumblenest-setup check "$CHILD" > "$WORK/check4.log" 2>&1 && fail "check passed with a window manager holding Alt+Tab"
kill "$OPENBOX"
wait "$OPENBOX" 2>/dev/null
sed 's/^/   /' "$WORK/check4.log" | grep -E 'window manager|key grabs'
expect "check names the window manager and the combination" \
    grep -q '^fail: window manager: Openbox .*Alt+Tab' "$WORK/check4.log"
expect "check: the key grab fails" grep -q '^fail: key grabs: held by another program: .*Alt+Tab' "$WORK/check4.log"

echo "== remove"
tumblenest-setup remove "$CHILD" --yes > "$WORK/remove.log" 2>&1 || { cat "$WORK/remove.log"; fail "remove"; }
expect "the data directory is gone" test ! -e "$DIR"
expect "AccountsService no longer selects the session" bash -c "! grep -qs tumblenest /var/lib/AccountsService/users/$CHILD"
expect "the child's own .dmrc is back" grep -qx 'Session=lxde' "/home/$CHILD/.dmrc"
expect "and nothing kept aside remains" test ! -e "/home/$CHILD/.dmrc.tumblenest-saved"
expect "the X server snippet is gone" test ! -e /etc/X11/xorg.conf.d/50-tumblenest.conf
expect "the sysctl snippet is gone" test ! -e /etc/sysctl.d/90-tumblenest.conf
expect "ctrl-alt-del.target is unmasked" test ! -L /etc/systemd/system/ctrl-alt-del.target
[ -n "$autologin" ] && expect "the automatic login is gone" test ! -e "$LIGHTDM"
expect "no AccountsService file holding only [User] is left" test ! -e "/var/lib/AccountsService/users/$CHILD"
[ -n "$made_accounts" ] && expect "nor the AccountsService folder add made" test ! -e /var/lib/AccountsService

echo "== the package's removal and purge, without remove"
printf 'pas\npas\n' | tumblenest-setup add "$CHILD" --yes > "$WORK/add3.log" 2>&1 || { cat "$WORK/add3.log"; fail "add before purge"; }
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tumblenest >/dev/null 2>&1 || fail "apt-get remove"
expect "remove: the X server snippet is gone" test ! -e /etc/X11/xorg.conf.d/50-tumblenest.conf
expect "remove: the sysctl snippet is gone" test ! -e /etc/sysctl.d/90-tumblenest.conf
expect "remove: ctrl-alt-del.target is unmasked" test ! -L /etc/systemd/system/ctrl-alt-del.target
expect "remove: the child's folder is kept" test -f "$DIR/files/config.ini"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tumblenest >/dev/null 2>&1 || fail "apt-get purge"
expect "purge: the children's folders are gone" test ! -e /var/lib/tumblenest
expect "purge: AccountsService no longer selects the session" test ! -e "/var/lib/AccountsService/users/$CHILD"
expect "purge: the child's own .dmrc is back" grep -qx 'Session=lxde' "/home/$CHILD/.dmrc"

echo
[ "$FAILS" = 0 ] && echo "all passed" || echo "$FAILS failed"
[ "$FAILS" = 0 ]
