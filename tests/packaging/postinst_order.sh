#!/bin/sh
# Runs the server package's postinst as dpkg would on a fresh machine ("configure", no earlier
# version), with the system's commands replaced by stand-ins that note what they were asked:
# adduser, as the real one does, complains when the home folder it is given does not exist yet.
# The installation must say nothing on its standard error.
set -eu
postinst=${1:?usage: postinst_order.sh POSTINST}
# The script starts an installed server to make its database; on a machine with one, stay out.
if [ -e /usr/bin/velmora-server ] || [ -e /etc/velmora ]; then
    echo "skipped: a server package is installed here"; exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
log="$work/log"
: >"$log"

stub() { printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
# Nothing exists yet: no group, no account.
stub getent 'exit 2'
stub addgroup 'echo "addgroup $*" >>"'"$log"'"'
stub install 'echo "install $*" >>"'"$log"'"'
stub adduser '
home=""; prev=""
for a in "$@"; do [ "$prev" = "--home" ] && home=$a; prev=$a; done
echo "adduser $*" >>"'"$log"'"
if ! grep -q "^install -d.* $home\$" "'"$log"'"; then
    echo "adduser: Warning: The home dir $home you specified can'"'"'t be accessed: No such file or directory" >&2
fi'
for c in chown chmod sed head base64 tr cut systemctl deb-systemd-helper deb-systemd-invoke; do
    stub "$c" 'echo "'"$c"' $*" >>"'"$log"'"'
done

PATH="$work/bin:$PATH" sh "$postinst" configure >"$work/out" 2>"$work/err" || {
    echo "postinst failed:"; cat "$work/err"; exit 1
}
if [ -s "$work/err" ]; then
    echo "postinst said on standard error:"; cat "$work/err"; echo "--- in this order:"; cat "$log"; exit 1
fi
grep -q "^adduser .*--home /var/lib/velmora" "$log" || { echo "no account made:"; cat "$log"; exit 1; }
echo "postinst: folder before account, nothing on standard error"
