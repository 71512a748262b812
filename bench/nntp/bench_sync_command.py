#!/usr/bin/python3
"""Header synchronization through the command a user runs, against a real news
server, next to a plain socket XOVER of the same lines measured in the same run.

Usage: bench_sync_command.py HOST PORT NEWSGROUP CLI [CLI ...]

Each CLI (a tarnwick-cli build) runs "sync HOST NEWSGROUP" in a fresh data root,
alternating with the raw XOVER, three rounds. The command's time includes its
fixed one-second drain before XOVER; "stored" subtracts that second.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def raw_xover(host, port, group):
    sock = socket.create_connection((host, port), timeout=60)
    reader = sock.makefile("rb")
    reader.readline()
    sock.sendall(b"GROUP %s\r\n" % group.encode())
    fields = reader.readline().split()
    start = time.monotonic()
    sock.sendall(b"XOVER %s-%s\r\n" % (fields[2], fields[3]))
    reader.readline()
    lines = 0
    first = None
    while reader.readline() != b".\r\n":
        if first is None:
            first = time.monotonic() - start
        lines += 1
    elapsed = time.monotonic() - start
    sock.sendall(b"QUIT\r\n")
    sock.close()
    return lines, elapsed, first or elapsed


def run_cli(cli, host, port, group):
    root = tempfile.mkdtemp(prefix="tw-sync-bench-")
    env = dict(os.environ, TARNWICK_CONFIG_DIR=os.path.join(root, "config"))
    try:
        for args in (["server", "add", host], ["groups", "add", host, group]):
            subprocess.run([cli, "-C", root] + args, env=env, check=True, capture_output=True)
        start = time.monotonic()
        # The command's own usage: the peak of all children would be the largest
        # of every build run so far.
        with tempfile.TemporaryFile() as output:
            child = subprocess.Popen([cli, "-C", root, "sync", host, group], env=env, stdout=output,
                                     stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            elapsed = time.monotonic() - start
            child.returncode = os.waitstatus_to_exitcode(status)
            if child.returncode != 0:
                raise subprocess.CalledProcessError(child.returncode, cli)
            output.seek(0)
            lines = output.read().decode().splitlines()
        summary = [line for line in lines if " headers stored in " in line]
        stored = int(summary[-1].split()[0])
        cpu = usage.ru_utime + usage.ru_stime
        return stored, elapsed, cpu, usage.ru_maxrss
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    host, port, group, clis = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    print("load average: %.2f %.2f %.2f" % os.getloadavg())
    for round_number in range(3):
        lines, elapsed, first = raw_xover(host, port, group)
        # The server's wait before its first line bounds every client alike.
        print("round %d raw XOVER      %7d lines %6.3f s %9.0f lines/s (first line after %.3f s)" %
              (round_number, lines, elapsed, lines / elapsed, first))
        for cli in clis:
            stored, elapsed, cpu, rss = run_cli(cli, host, port, group)
            print("round %d %-14s %7d rows  %6.3f s whole (%6.3f s cpu, peak rss %d MB), "
                  "%9.0f lines/s stored" % (round_number, os.path.basename(os.path.dirname(os.path.dirname(cli))),
                                            stored, elapsed, cpu, rss // 1024, stored / max(elapsed - 1.0, 1e-3)))


if __name__ == "__main__":
    main()
