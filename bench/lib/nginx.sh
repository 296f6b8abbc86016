# shellcheck shell=bash
# Sourced by bench/lib/bench.sh. start_nginx WORK PORT: nginx with one worker serving WORK/www on
# 127.0.0.1:PORT in the background (its process id in NGINX_PID, stopped on exit), logs in
# WORK/logs.
start_nginx() {
  local work=$1 port=$2
  mkdir -p "$work/logs"
  {
    [ "$(id -u)" -eq 0 ] && echo "user root;"
    cat <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 100000;
  sendfile on;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server { listen 127.0.0.1:$port; root $work/www; location / { } }
}
CONF
  } > "$work/nginx.conf"
  "$NGINX" -p "$work/" -e "$work/logs/error.log" -c "$work/nginx.conf" &
  NGINX_PID=$!
  track_pid "$NGINX_PID"
}
