#!/usr/bin/env bash
# The demo's own print server for a station application folder:
#   scripts/demo/print-server.sh APP
# runs a cupsd whose configuration, spool, state and logs are in APP/print-server/
# and which listens only on the socket APP/print-server/run/cups.sock (a folder
# only the user can enter), with one queue, DemoLabels, the server's default.
# Each label printed there lands as a PDF file in APP/printed-labels/.
# Clients reach it with CUPS_SERVER=APP/print-server/run/cups.sock.
#
# It prints "print-server: ready ..." once the queue takes jobs and then is the
# print server itself (same process id) until it gets SIGTERM or SIGINT. Nothing
# of the machine's print service is read, started or changed.
#
# The queue prints through the PostScript printer description of
# printer-driver-cups-pdf (300 dpi, any page size) into a backend of our own,
# scripts/demo/labelpdf-backend, which turns the PostScript into a PDF with
# ghostscript. cups-pdf's own backend is not used: it runs only as root and
# reads its settings only from /etc/cups/cups-pdf.conf, and the demo runs as an
# ordinary user.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 APPLICATION-FOLDER" >&2
  exit 2
fi
app=$(cd "$1" && pwd -P)
here=$(cd "$(dirname "$0")" && pwd -P)
dir=$app/print-server
out=$app/printed-labels
sock=$dir/run/cups.sock
queue=DemoLabels
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
cups_lib=/usr/lib/cups

fail() {
  echo "print-server: $*" >&2
  exit 1
}

# The print server's settings take a path up to the end of its line, and '#'
# starts a comment there.
case $dir in
  *$'\n'* | *'#'*) fail "the folder $app has a line break or '#' in its name; the print server cannot be told about it" ;;
esac
# A Unix socket's address holds at most 107 bytes.
[ "${#sock}" -le 107 ] || fail "the socket $sock is longer than the 107 bytes a socket address holds; build in a shorter folder"
for program in /usr/sbin/cupsd lpadmin lpstat gs; do
  command -v "$program" >/dev/null || fail "$program is missing (scripts/install-deps.sh installs it)"
done
[ -f "$ppd" ] || fail "$ppd is missing (printer-driver-cups-pdf; scripts/install-deps.sh installs it)"
[ -d "$cups_lib/filter" ] || fail "$cups_lib/filter is missing (cups; scripts/install-deps.sh installs it)"

# Run as root, the server hands jobs to its filters as the print system's user
# (lp), which must reach the spool through every folder above it.
if [ "$(id -u)" -eq 0 ]; then
  up=$dir
  while [ "$up" != / ]; do
    up=$(dirname "$up")
    perms=$(stat -c %a "$up")
    (((8#$perms & 1) != 0)) || fail "the print system's user (lp) cannot enter $up; run the demo as an ordinary user or build it in a folder everyone can enter"
  done
fi

# A server an earlier run left behind on this folder (a killed run.sh) ends first.
if [ -f "$dir/cupsd.pid" ]; then
  old=$(cat "$dir/cupsd.pid")
  if [[ $old =~ ^[0-9]+$ ]] && [ "$(readlink "/proc/$old/exe" 2>/dev/null)" = "$dir/cupsd" ]; then
    echo "print-server: stopping the print server an earlier run left (process $old)" >&2
    kill "$old" 2>/dev/null || true
    for _ in $(seq 100); do
      kill -0 "$old" 2>/dev/null || break
      sleep 0.1
    done
  fi
fi

# Every start begins afresh; the printed labels stay.
rm -rf -- "$dir"
mkdir -p "$dir/etc" "$dir/spool" "$dir/state" "$dir/cache" "$dir/log" "$dir/lib/backend" "$dir/client" "$dir/run" "$out"
chmod 700 "$dir/run"
for sub in filter daemon cgi-bin monitor notifier driver; do
  ln -s "$cups_lib/$sub" "$dir/lib/$sub"
done
# Owner-only, so that a server run as root runs it as root too: it writes into
# the application folder, which the print system's user cannot.
install -m 700 "$here/labelpdf-backend" "$dir/lib/backend/labelpdf"
# Debian confines the program /usr/sbin/cupsd (AppArmor) to the system's print
# folders; a copy in our folder is an ordinary program of the user's.
cp /usr/sbin/cupsd "$dir/cupsd"

cat >"$dir/etc/cupsd.conf" <<EOF
Listen $sock
LogLevel info
Browsing Off
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
ErrorPolicy abort-job
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF
cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
ServerBin $dir/lib
RequestRoot $dir/spool
StateDir $dir/state
CacheDir $dir/cache
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Printcap $dir/state/printcap
FileDevice No
EOF

echo $$ >"$dir/cupsd.pid"

# Beside the server: once it answers, the queue is added and made the default;
# if that fails the server ends.
(
  export CUPS_SERVER=$sock CUPS_SERVERROOT=$dir/client LC_ALL=C
  unset LPDEST PRINTER
  for _ in $(seq 300); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
  if lpadmin -p "$queue" -E -v labelpdf:/ -P "$ppd" >>"$dir/log/setup" 2>&1 \
    && lpadmin -d "$queue" >>"$dir/log/setup" 2>&1; then
    echo "print-server: ready on $sock; queue $queue; labels go to $out/"
  else
    echo "print-server: the queue could not be set up:" >&2
    cat "$dir/log/setup" >&2
    tail -n 20 "$dir/log/error_log" >&2 2>/dev/null || true
    kill $$
  fi
) &

# No systemd notification and no system bus: nothing of the machine hears of this server.
exec env -u NOTIFY_SOCKET DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
  "$dir/cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf"
