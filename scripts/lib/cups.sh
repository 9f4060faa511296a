# A private CUPS server with one CUPS-PDF queue, for the printing tests.
# Sourced, not run.  It needs root (CUPS-PDF's backend runs as root); without
# it the printing tests are skipped.

# One queue name per run: CUPS-PDF's configuration for it lives in /etc/cups.
TEST_QUEUE=pelmartest-$$

# start_test_cups DIR: exports PELMAR_TEST_CUPS_SERVER (its socket),
# PELMAR_TEST_PRINTER and PELMAR_TEST_PRINTED (where printed PDFs land).
start_test_cups() {
    local dir=$1
    if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/sbin/cupsd ] || [ ! -x /usr/lib/cups/backend/cups-pdf ]; then
        say "no private CUPS server (needs root, cups and printer-driver-cups-pdf): printing tests skip"
        return 0
    fi
    mkdir -p "$dir"/{etc/ppd,spool,cache,state,tmp,log,printed}
    # Private copies of the server and its filters and backends: a security
    # profile written for the system's paths (AppArmor's for cupsd and
    # CUPS-PDF) would refuse this server's folders.
    cp /usr/sbin/cupsd "$dir/cupsd"
    cp -a /usr/lib/cups "$dir/serverbin"
    chmod 755 "$dir" "$dir/printed"
    # The filters run as lp and write their temporary files here.
    chmod 1777 "$dir/tmp"
    cat > "$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin $dir/serverbin
DataDir /usr/share/cups
FatalErrors none
Sandboxing Relaxed
CONF
    cat > "$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
    # CUPS-PDF reads the configuration named after the queue in its URI.
    cat > "/etc/cups/cups-pdf-$TEST_QUEUE.conf" <<CONF
Out $dir/printed
AnonDirName $dir/printed
Label 2
UserUMask 0022
Grp root
CONF
    setsid "$dir/cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
        </dev/null >"$dir/log/cupsd.out" 2>&1 &
    echo $! > "$dir/cupsd.pid"
    echo "$TEST_QUEUE" > "$dir/queue"
    for _ in $(seq 1 100); do
        [ -S "$dir/cups.sock" ] && break
        sleep 0.1
    done
    if [ ! -S "$dir/cups.sock" ]; then
        say "the private CUPS server did not start:"; cat "$dir/log/"* >&2 || true
        stop_test_cups "$dir"; return 1
    fi
    # Through cairo the fonts keep their text, so the printed PDF reads back.
    timeout 30 lpadmin -h "$dir/cups.sock" -p "$TEST_QUEUE" -E -v "cups-pdf:/$TEST_QUEUE" \
        -P /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd \
        -o pdftops-renderer-default=pdftocairo 2>/dev/null
    timeout 30 lpadmin -h "$dir/cups.sock" -d "$TEST_QUEUE"
    export PELMAR_TEST_CUPS_SERVER=$dir/cups.sock PELMAR_TEST_PRINTER=$TEST_QUEUE
    export PELMAR_TEST_PRINTED=$dir/printed
}

stop_test_cups() {
    local dir=$1 pid
    [ -f "$dir/cupsd.pid" ] || return 0
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "/etc/cups/cups-pdf-$(cat "$dir/queue" 2>/dev/null || echo "$TEST_QUEUE").conf"
    rm -f "$dir/cupsd.pid" "$dir/queue"
}
