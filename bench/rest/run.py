#!/usr/bin/env python3
"""CPU and wake-ups of the running application at rest and beside a writing program.

Starts a private Xvfb with openbox and a private session bus, a private home
with a small tree, then the application on it (with --dev-run through
`./dev run HOME`, which must have nothing to build), prints the time until its
window shows, waits for the first index to be saved and for the
start-up work to end, and measures the application's process:

  CPU       utime + stime from /proc/PID/stat, as a share of one core
  wake-ups  voluntary + nonvoluntary context switches of every thread
            (/proc/PID/task/*/status), per second

first with nothing happening, then while a writer appends a line to a log file
in the home folder 200 times a second (open, append, close) and makes and
deletes a scratch file there 20 times a second. The same is measured for
CopyQ (Debian's copyq) on the same X server when it is installed. With
--starts N it only starts the application N times, each a new process, and
prints every start's time to the window shown with the load average.

    bench/rest/run.py [--build build] [--seconds 30] [--no-peer] [--dev-run] [--starts N] [--log FILE]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TICK = os.sysconf("SC_CLK_TCK")


def loadavg():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def cpu_ticks(pid):
    stat = Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def threads(pid):
    """{tid: (name, switches, cpu ticks)} of every thread of the process."""
    out = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            switches = 0
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    switches += int(line.split(":")[1])
            stat = (task / "stat").read_text()
            fields = stat[stat.rindex(")") + 2:].split()
            out[int(task.name)] = (name, switches, int(fields[11]) + int(fields[12]))
        except (FileNotFoundError, ProcessLookupError):
            pass
    return out


def descendants(pid):
    kids = {}
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            stat = (proc / "stat").read_text()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(proc.name))
    out, queue = [], [pid]
    while queue:
        p = queue.pop()
        out.append(p)
        queue.extend(kids.get(p, []))
    return out


def measure(pids, seconds):
    """CPU share of one core, wake-ups per second and the busiest threads over `seconds`."""
    t0 = time.monotonic()
    cpu0 = sum(cpu_ticks(p) for p in pids)
    before = {(p, t): v for p in pids for t, v in threads(p).items()}
    load0 = loadavg()
    time.sleep(seconds)
    cpu1 = sum(cpu_ticks(p) for p in pids)
    after = {(p, t): v for p in pids for t, v in threads(p).items()}
    elapsed = time.monotonic() - t0
    per_thread = {}
    per_thread_cpu = {}
    total = 0
    for key, (name, n, ticks) in after.items():
        _, n0, ticks0 = before.get(key, (name, 0, 0))
        total += n - n0
        per_thread[name] = per_thread.get(name, 0) + n - n0
        per_thread_cpu[name] = per_thread_cpu.get(name, 0) + ticks - ticks0
    busiest = sorted(per_thread.items(), key=lambda kv: -kv[1])[:4]
    hungriest = sorted(per_thread_cpu.items(), key=lambda kv: -kv[1])[:4]
    return {
        "cpu": 100.0 * (cpu1 - cpu0) / TICK / elapsed,
        "wakeups": total / elapsed,
        "busiest": ", ".join(f"{name} {n / elapsed:.1f}" for name, n in busiest if n),
        "hungriest": ", ".join(f"{name} {100.0 * t / TICK / elapsed:.2f}" for name, t in hungriest if t),
        "load": f"{load0} -> {loadavg()}",
    }


def writer(home):
    """A program writing beside the application: 200 appends and 20 scratch files a second."""
    code = r"""
import os, sys, time
home = sys.argv[1]
log = os.path.join(home, "writer.log")
scratch = os.path.join(home, "scratch.tmp")
t = time.monotonic()
n = 0
while True:
    with open(log, "a") as f:
        f.write("line %d of the writer's log\n" % n)
    if n % 10 == 0:
        with open(scratch, "w") as f:
            f.write("scratch")
    elif n % 10 == 5 and os.path.exists(scratch):
        os.unlink(scratch)
    n += 1
    t += 0.005
    time.sleep(max(0.0, t - time.monotonic()))
"""
    return subprocess.Popen([sys.executable, "-c", code, str(home)])


def report(name, phase, m):
    print(f"{name:10} {phase:14} CPU {m['cpu']:6.2f} % of a core   wake-ups {m['wakeups']:8.1f}/s   "
          f"load {m['load']}")
    if m["busiest"]:
        print(f"{'':10} {'':14} busiest threads (switches/s): {m['busiest']}")
    if m["hungriest"]:
        print(f"{'':10} {'':14} threads by CPU (% of a core): {m['hungriest']}")


def both_phases(name, pids, home, seconds):
    report(name, "at rest", measure(pids, seconds))
    w = writer(home)
    try:
        time.sleep(1)
        report(name, "beside writer", measure(pids, seconds))
    finally:
        w.kill()
        w.wait()


def wait_quiet(pid, limit):
    """Waits until the process uses under 1 % of a core over 2 s (at most `limit` seconds)."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        a = cpu_ticks(pid)
        time.sleep(2)
        if 100.0 * (cpu_ticks(pid) - a) / TICK / 2 < 1.0:
            return True
    return False


def start_x(work, env):
    for n in range(150, 200):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        x = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or x.poll() is not None:
                break
            time.sleep(0.1)
        if x.poll() is None and os.path.exists(f"/tmp/.X11-unix/X{n}"):
            env["DISPLAY"] = f":{n}"
            return x
    sys.exit("no X server could be started")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--log", help="copy the application's output (the engine's log lines) here at the end")
    ap.add_argument("--dev-run", action="store_true", help="start through ./dev run (the build must be complete)")
    ap.add_argument("--starts", type=int, default=0,
                    help="only time this many starts to the window shown, each in a new process, then end")
    args = ap.parse_args()

    if not os.environ.get("REST_BENCH_BUS"):
        # The private bus, and what it starts on demand, get a home of their own too.
        bus_home = tempfile.mkdtemp(prefix="rest-bench-bus-")
        os.environ.update(REST_BENCH_BUS=bus_home, HOME=bus_home, XDG_CONFIG_HOME=f"{bus_home}/.config",
                          XDG_DATA_HOME=f"{bus_home}/.local/share", XDG_CACHE_HOME=f"{bus_home}/.cache")
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])

    work = Path(tempfile.mkdtemp(prefix="rest-bench-"))
    procs = []
    try:
        env = dict(os.environ)
        procs.append(start_x(work, env))
        procs.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        home = work / "home"
        for d in range(20):
            for f in range(20):
                (home / f"folder{d}" / "sub").mkdir(parents=True, exist_ok=True)
                (home / f"folder{d}" / f"notes{f}.txt").write_text("some notes\n" * f)
        env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local/share"),
                   XDG_CACHE_HOME=str(home / ".cache"), TOLVANE_SETTINGS=str(work / "settings"),
                   TOLVANE_INDEX_DIR=str(work / "index"), QT_QPA_PLATFORM="xcb",
                   TOLVANE_BUILD_DIR=str(Path(args.build).resolve()))
        # Set up already: no first-run guide on the screen.
        (work / "settings").mkdir()
        (work / "settings" / "settings.json").write_text('{"onboarded": true}\n')
        print(f"load average at start: {loadavg()}   ({os.cpu_count()} cores)")

        command = [str(ROOT / "dev"), "run", str(home)] if args.dev_run else [
            str(Path(args.build).resolve() / "src/main/tolvane"), str(home)]
        what = "./dev run" if args.dev_run else "start"

        def start_app():
            t0 = time.monotonic()
            app = subprocess.Popen(command, env=env, stdout=open(work / "app.log", "w"), stderr=subprocess.STDOUT)
            procs.append(app)
            while subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^home$"], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
                if app.poll() is not None:
                    sys.exit("the application ended:\n" + (work / "app.log").read_text()[-3000:])
                if time.monotonic() - t0 > 120:
                    sys.exit("no window within 120 s")
                time.sleep(0.02)
            return app, time.monotonic() - t0

        if args.starts > 0:
            # Every start is timed and printed; none is dropped or picked.
            times = []
            for _ in range(args.starts):
                load = loadavg()
                app, took = start_app()
                times.append(took)
                print(f"{what} to window shown: {took:.2f} s   (load average {load})", flush=True)
                app.send_signal(signal.SIGTERM)
                try:
                    app.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    app.kill()
                    app.wait()
                time.sleep(1)
            times.sort()
            print(f"{len(times)} starts: median {times[(len(times) - 1) // 2]:.2f} s, slowest {times[-1]:.2f} s")
            return

        app, took = start_app()
        print(f"{what} to window shown: {took:.2f} s")

        t1 = time.monotonic()
        while not (work / "index" / "index.bin").exists():
            if app.poll() is not None:
                sys.exit("the application ended:\n" + (work / "app.log").read_text()[-3000:])
            time.sleep(0.5)
        print(f"first index saved after {time.monotonic() - t1:.1f} s more")
        if not wait_quiet(app.pid, 180):
            print("the application did not calm down within 180 s; measuring anyway")
        time.sleep(3)
        both_phases("tolvane", [app.pid], home, args.seconds)

        if args.no_peer:
            return
        if not shutil.which("copyq"):
            print("CopyQ is not installed (apt-get install copyq): peer skipped")
            return
        app.send_signal(signal.SIGTERM)
        app.wait(timeout=20)
        peer_home = work / "peer-home"
        peer_home.mkdir()
        penv = dict(env, HOME=str(peer_home), XDG_CONFIG_HOME=str(peer_home / ".config"),
                    XDG_DATA_HOME=str(peer_home / ".local/share"), XDG_CACHE_HOME=str(peer_home / ".cache"))
        peer = subprocess.Popen(["copyq"], env=penv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(peer)
        time.sleep(5)
        wait_quiet(peer.pid, 60)
        # The server and its clipboard monitor run as processes of their own.
        both_phases("copyq", descendants(peer.pid), home, args.seconds)
        subprocess.run(["copyq", "exit"], env=penv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
        if args.log:
            # The application writes its log to its data folder once started.
            with open(args.log, "w") as out:
                for f in [work / "app.log", *sorted((work / "settings" / "Logs").glob("*"))]:
                    if f.is_file():
                        out.write(f"--- {f.name}\n{f.read_text(errors='replace')}")
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(os.environ["REST_BENCH_BUS"], ignore_errors=True)


if __name__ == "__main__":
    main()
