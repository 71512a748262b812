#!/usr/bin/python3
"""Side by side: tarnwick-cli's batch download and NZB import against NZBGet, on the same
articles of the local news server, straight and through the benchmarks' delay proxy.

Posts two sets to fresh newsgroups (200 yEnc articles of 4 KB, 100 of 700 KB), then for each
round trip downloads each set with `tarnwick-cli download` (a data root of its own, the
connections given), imports an NZB of the same message-ids with `tarnwick-cli nzb`, and
fetches that NZB with NZBGet (configuration, queue and output in a temporary folder, nothing
else touched). Prints one line per run: wall time, user+sys CPU time of the client,
articles/s and MB/s (10^6 bytes of decoded data). An empty list of connections skips a client.

Usage: compare_nzbget.py BUILD_DIR [--rtt 0,50] [--tarnwick-connections 1,4]
                         [--nzb-connections 1,4,8] [--nzbget-connections 8] [--repeat 1]
                         [--sets small,large] [--baseline OTHER_BUILD_DIR]

--baseline runs `tarnwick-cli nzb` of another build (an earlier version) beside this one's, turn
about, so that a change is measured against what it replaces under the same conditions.
Needs root (ctlinnd newgroup/rmgroup), the news server on 127.0.0.1:119 and nzbget.
"""
import argparse
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CTLINND = "/usr/lib/news/bin/ctlinnd"
HOST = "127.0.0.1"
SETS = [("small", 200, 4000), ("large", 100, 700000)]


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def timed(command, **kwargs):
    """Wall seconds and the child's user+sys CPU seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def message_ids(group):
    """(message-id, bytes) of every article of group, in number order, by XOVER."""
    sock = socket.create_connection((HOST, 119), timeout=60)
    reader = sock.makefile("rb")

    def command(text):
        if text:
            sock.sendall(text.encode() + b"\r\n")
        return reader.readline().decode("latin-1").rstrip("\r\n")

    if not command("").startswith("2"):
        raise RuntimeError("news server refuses readers")
    reply = command("GROUP " + group).split()
    if reply[0] != "211":
        raise RuntimeError("GROUP: " + " ".join(reply))
    command("XOVER %s-%s" % (reply[2], reply[3]))
    ids = []
    for raw in iter(reader.readline, b".\r\n"):
        fields = raw.decode("latin-1").rstrip("\r\n").split("\t")
        ids.append((fields[4], int(fields[6])))
    command("QUIT")
    sock.close()
    return ids


def write_nzb(path, group, ids):
    with open(path, "w") as nzb:
        nzb.write('<?xml version="1.0" encoding="iso-8859-1" ?>\n')
        nzb.write('<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">\n')
        nzb.write('<file poster="bench" date="0" subject="&quot;bench.bin&quot; yEnc (1/%d)">\n' % len(ids))
        nzb.write("<groups><group>%s</group></groups>\n<segments>\n" % group)
        for number, (mid, size) in enumerate(ids, 1):
            nzb.write('<segment bytes="%d" number="%d">%s</segment>\n' % (size, number, mid.strip("<>")))
        nzb.write("</segments>\n</file>\n</nzb>\n")


def nzbget_run(work, nzb, port, connections):
    main = os.path.join(work, "nzbget")
    shutil.rmtree(main, ignore_errors=True)
    os.makedirs(main)
    config = os.path.join(main, "nzbget.conf")
    with open(config, "w") as conf:
        conf.write("\n".join([
            "MainDir=" + main, "DestDir=${MainDir}/dst", "InterDir=${MainDir}/inter",
            "NzbDir=${MainDir}/nzb", "QueueDir=${MainDir}/queue", "TempDir=${MainDir}/tmp",
            "ScriptDir=${MainDir}/scripts", "LockFile=${MainDir}/nzbget.lock", "LogFile=${MainDir}/nzbget.log",
            "WebDir=", "ConfigTemplate=/usr/share/nzbget/webui/nzbget.conf", "ControlIP=127.0.0.1",
            "ControlPort=0",
            "Server1.Active=yes", "Server1.Host=" + HOST, "Server1.Port=%d" % port,
            "Server1.Connections=%d" % connections, "Server1.Level=0", "Server1.Encryption=no",
            "ParCheck=manual", "ParRepair=no", "Unpack=no", "DirectUnpack=no", "DirectWrite=yes",
            "CrcCheck=yes", "ArticleCache=200", "WriteBuffer=1024", "OutputMode=log", "DupeCheck=no",
            "HealthCheck=none", "ArticleRetries=0", "ContinuePartial=no", "FlushQueue=no", ""]))
    wall, cpu = timed(["nzbget", "-c", config, nzb])
    decoded = sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(os.path.join(main, "dst"))
                  for f in files)
    return wall, cpu, decoded


def tarnwick_root(build, work, port, connections):
    """A data root of its own with the server and the connections; the command line and environment."""
    root = os.path.join(work, "tarnwick")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    cli = [os.path.join(build, "app", "tarnwick-cli"), "-C", root, "--yes"]
    env = dict(os.environ, TARNWICK_CONFIG_DIR=os.path.join(root, "config"))
    run(cli + ["server", "add", HOST, "--port", str(port)], env=env, stdout=subprocess.DEVNULL)
    run(cli + ["config", "set", "Advanced", "ServerConnections", str(connections)], env=env,
        stdout=subprocess.DEVNULL)
    return root, cli, env


def decoded_bytes(root):
    decoded = 0
    for folder, _, files in os.walk(root):
        decoded += sum(os.path.getsize(os.path.join(folder, f)) for f in files if f == "bench.bin")
    return decoded


def tarnwick_run(build, work, group, port, connections):
    root, cli, env = tarnwick_root(build, work, port, connections)
    wall, cpu = timed(cli + ["download", HOST, group], env=env)
    return wall, cpu, decoded_bytes(root)


def tarnwick_nzb_run(build, work, nzb, port, connections):
    root, cli, env = tarnwick_root(build, work, port, connections)
    wall, cpu = timed(cli + ["nzb", nzb, "--server", HOST, "--to", os.path.join(root, "out")], env=env)
    return wall, cpu, decoded_bytes(os.path.join(root, "out"))


def report(client, name, count, rtt, connections, wall, cpu, decoded):
    print("%-8s %-5s rtt=%3d ms conns=%2d  wall %7.3f s  cpu %6.3f s  %8.1f articles/s  %7.1f MB/s  "
          "decoded %d bytes" % (client, name, rtt, connections, wall, cpu, count / wall, decoded / wall / 1e6,
                                decoded), flush=True)


def counts(text):
    return [int(c) for c in text.split(",") if c]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rtt", default="0,50")
    parser.add_argument("--tarnwick-connections", default="1,4")
    parser.add_argument("--nzb-connections", default="1,4,8")
    parser.add_argument("--nzbget-connections", default="8")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--sets", default="small,large")
    parser.add_argument("--baseline")
    args = parser.parse_args()
    proxy_program = os.path.join(args.build, "bench", "bench_delay_proxy")
    work = tempfile.mkdtemp(prefix="tw-compare-")
    groups = []
    try:
        for name, count, size in [s for s in SETS if s[0] in args.sets.split(",")]:
            # Never a name used before: the spool keeps a removed group's files.
            group = "local.tarnwick.compare.%s.%d.%d" % (name, os.getpid(), int(time.time()))
            run([CTLINND, "-t", "20", "newgroup", group, "y", "tarnwick"], stdout=subprocess.DEVNULL)
            groups.append(group)
            run(["/usr/bin/python3", os.path.join(HERE, "download", "post_bench_articles.py"), HOST, "119", group,
                 "yenc", str(count), str(size)])
            ids = message_ids(group)
            nzb = os.path.join(work, name + ".nzb")
            write_nzb(nzb, group, ids)
            for rtt in [int(r) for r in args.rtt.split(",")]:
                proxy = None
                port = 119
                if rtt > 0:
                    proxy = subprocess.Popen([proxy_program, "119", str(rtt)], stdin=subprocess.PIPE,
                                             stdout=subprocess.PIPE, text=True)
                    port = int(proxy.stdout.readline())
                try:
                    for _ in range(args.repeat):
                        for conns in counts(args.tarnwick_connections):
                            report("tarnwick", name, len(ids), rtt, conns,
                                   *tarnwick_run(args.build, work, group, port, conns))
                        for conns in counts(args.nzb_connections):
                            if args.baseline:
                                report("baseline", name, len(ids), rtt, conns,
                                       *tarnwick_nzb_run(args.baseline, work, nzb, port, conns))
                            report("tw-nzb", name, len(ids), rtt, conns,
                                   *tarnwick_nzb_run(args.build, work, nzb, port, conns))
                        for conns in counts(args.nzbget_connections):
                            report("nzbget", name, len(ids), rtt, conns, *nzbget_run(work, nzb, port, conns))
                finally:
                    if proxy:
                        proxy.stdin.close()
                        proxy.wait()
    finally:
        for group in groups:
            subprocess.run([CTLINND, "-t", "20", "rmgroup", group], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
