# A test certificate authority, a server certificate it signs and a second CA
# that signs nothing (for the refusal).  Sourced, not run.

# make_test_certificates DIR: DIR/ca.crt, DIR/server.{crt,key}, DIR/other-ca.crt
make_test_certificates() {
    local dir=$1
    mkdir -p "$dir"
    (
        cd "$dir" || exit 1
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Pelmar test CA" \
            -keyout ca.key -out ca.crt 2>/dev/null
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Some other CA" \
            -keyout other-ca.key -out other-ca.crt 2>/dev/null
        openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
            -keyout server.key -out server.csr 2>/dev/null
        printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > server.ext
        openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial \
            -days 2 -extfile server.ext -out server.crt 2>/dev/null
        rm -f server.csr server.ext ca.srl
    )
}

# pg_enable_ssl DATA CERTDIR: the cluster also listens on loopback TCP, with
# SSL; passwords over TCP as over the socket.
pg_enable_ssl() {
    local data=$1 certs=$2
    cp "$certs/server.crt" "$certs/server.key" "$data/"
    chown "$(pg_os_user)" "$data/server.crt" "$data/server.key"
    chmod 600 "$data/server.key"
    as_pg sh -c "cat >> '$data/postgresql.conf'" <<CONF
listen_addresses = '127.0.0.1'
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
CONF
    as_pg sh -c "cat >> '$data/pg_hba.conf'" <<'HBA'
host all all 127.0.0.1/32 scram-sha-256
HBA
}

# A TCP port on loopback that nothing listens on yet.
free_tcp_port() {
    local port tries=0
    while [ $tries -lt 50 ]; do
        port=$((20000 + RANDOM % 20000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"; return 0
        fi
        tries=$((tries + 1))
    done
    echo "no free TCP port found" >&2; return 1
}
