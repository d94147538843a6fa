#!/usr/bin/env python3
"""Runs the benchmarks built in a build folder and prints every figure next
to its baseline from the same run, with the ratio between them.

    run.py BUILD_DIR [--only wire,startup,loop] [--loop-seconds N] [--startup-runs N]
"""

import argparse
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BUDGET_NS = 64 / 44100 * 1e9  # one 64-frame buffer at 44100 Hz


def heading(text):
    print(f"\n== {text}")


def machine():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem_kb = 0
    try:
        with open("/proc/meminfo") as f:
            mem_kb = int(f.readline().split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return (f"{cpu}, {os.cpu_count()} cores, {mem_kb / 1048576:.0f} GiB, "
            f"{platform.system()} {platform.release()}")


# --- the wire callback against memcpy -------------------------------------

def run_wire(build):
    heading("WireCallback against memcpy of the same bytes (median of 5 runs)")
    out = subprocess.run(
        [os.path.join(build, "bench", "wire_bench"), "--benchmark_format=json",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True).stdout
    medians = [b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"]
    memcpy = {int(b["bytes"]): b["real_time"] for b in medians
              if b["run_name"].startswith("Memcpy/")}
    print(f"{'case (input/output/frames)':<36}{'ns/buffer':>11}{'memcpy ns':>11}"
          f"{'ratio':>8}{'budget @64':>12}")
    worst_1024 = 0.0
    for b in medians:
        name = b["run_name"]
        if not name.startswith("WireCallback/"):
            continue
        ns = b["real_time"]
        base = memcpy[int(b["bytes"])]
        ratio = ns / base
        frames = int(b["frames"])
        share = f"{ns / BUDGET_NS * 100:.4f}%" if frames == 64 else ""
        if frames == 1024:
            worst_1024 = max(worst_1024, ratio)
        print(f"{name[len('WireCallback/'):]:<36}{ns:>11.1f}{base:>11.1f}{ratio:>7.2f}x{share:>12}")
    print(f"worst ratio at 1024 frames: {worst_1024:.2f}x (goal: within 2x)")
    print(f"budget: one 64-frame buffer at 44100 Hz = {BUDGET_NS / 1e6:.3f} ms")


# --- start-up against an empty Qt Widgets window -----------------------------

def launch_once(program):
    start = time.monotonic_ns()
    done = subprocess.run([program, "-platform", "offscreen"], capture_output=True, text=True,
                          timeout=60)
    fields = dict(f.split("=", 1) for f in done.stdout.split() if "=" in f)
    if done.returncode != 0 or "exposed_ns" not in fields:
        raise RuntimeError(f"{program} did not report its window:\n{done.stderr}")
    return (int(fields["exposed_ns"]) - start) / 1e6, int(fields["maxrss_kb"])


def run_startup(build, runs):
    heading(f"Start-up to the window first shown, offscreen (median of {runs} launches each)")
    programs = {"tandemo": os.path.join(build, "bench", "startup_tandemo"),
                "baseline": os.path.join(build, "bench", "startup_baseline"),
                "portaudio": os.path.join(build, "bench", "startup_portaudio")}
    results = {name: [] for name in programs}
    for name, program in programs.items():
        launch_once(program)  # warm the file cache for both alike
    for _ in range(runs):
        for name, program in programs.items():  # interleaved, so drift hits both
            results[name].append(launch_once(program))
    ms = {n: statistics.median(r[0] for r in results[n]) for n in programs}
    kb = {n: statistics.median(r[1] for r in results[n]) for n in programs}
    print(f"{'program':<28}{'ms to shown':>12}{'peak RSS MiB':>14}")
    print(f"{'Tandemo window':<28}{ms['tandemo']:>12.1f}{kb['tandemo'] / 1024:>14.1f}")
    print(f"{'empty Qt Widgets window':<28}{ms['baseline']:>12.1f}{kb['baseline'] / 1024:>14.1f}")
    print(f"{'PortAudio alone, no window':<28}{ms['portaudio']:>12.1f}"
          f"{kb['portaudio'] / 1024:>14.1f}   (its share of the program's start-up)")
    print(f"ratio, time: {ms['tandemo'] / ms['baseline']:.2f}x   "
          f"peak memory: {kb['tandemo'] / kb['baseline']:.2f}x   (goal: within 1.3x each)")


# --- the audio loop on a JACK dummy server ----------------------------------

class JackServer:
    """A private jackd with the dummy backend, always stopped on the way out."""

    def __init__(self):
        self.name = f"tandemo-bench-{os.getpid()}"
        self.folder = tempfile.mkdtemp(prefix="tandemo-bench-")
        self.process = None

    def __enter__(self):
        try:
            for attempt in range(3):
                if self.start():
                    return self
                self.stop()
            raise RuntimeError("jackd did not come up; its last words:\n" + self.last_log())
        except BaseException:
            self.__exit__()
            raise

    def start(self):
        with open(os.path.join(self.folder, "jackd.log"), "w") as log:
            self.process = subprocess.Popen(
                # Synchronous mode, and a dummy period paced to real time:
                # 64 frames at 44100 Hz is 1451 microseconds.
                ["jackd", "-n", self.name, "-R", "-S", "-d", "dummy", "-r", "44100", "-p", "64",
                 "-C", "2", "-P", "2", "-w", "1451"],
                stdout=log, stderr=subprocess.STDOUT, env=self.environment(),
                start_new_session=True)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            probe = subprocess.run(["jack_lsp"], env=self.environment(), capture_output=True,
                                   text=True)
            if "system:capture_1" in probe.stdout:
                return True
            time.sleep(0.2)
        return False

    def last_log(self):
        try:
            with open(os.path.join(self.folder, "jackd.log")) as log:
                return log.read()[-2000:]
        except OSError:
            return ""

    def environment(self):
        env = dict(os.environ)
        env["JACK_DEFAULT_SERVER"] = self.name
        env["JACK_NO_START_SERVER"] = "1"
        env["JACK_NO_AUDIO_RESERVATION"] = "1"
        return env

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process = None

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
        # What the server leaves in the shared memory folders under its name.
        for folder in ("/dev/shm", "/tmp"):
            try:
                for entry in os.listdir(folder):
                    if self.name in entry:
                        path = os.path.join(folder, entry)
                        shutil.rmtree(path, ignore_errors=True) if os.path.isdir(path) \
                            else os.unlink(path)
            except OSError:
                pass
        return False


def loop_once(build, env, loop, inside, outside, seconds):
    done = subprocess.run(
        [os.path.join(build, "bench", "loop_bench"), loop, inside, outside, str(seconds)],
        env=env, capture_output=True, text=True, timeout=seconds + 60)
    line = [l for l in done.stdout.splitlines() if l.startswith("loop=")]
    if done.returncode != 0 or not line:
        raise RuntimeError(f"loop_bench {loop} {inside} {outside} failed:\n{done.stderr[-2000:]}")
    return dict(f.split("=", 1) for f in line[0].split())


def buffers(frames):
    return int(frames) / 64


def run_loop(build, seconds):
    heading(f"The loop on a JACK dummy server, 44100 Hz, 64 frames, {seconds:g} s per run")
    print("delay: frames from the probe's output back to its input, the value most frames")
    print("had (their share) and the range; the JACK cycle adds its own share, the same for")
    print("both loops. dropped/repeated: buffers (64 frames) that went missing or came")
    print("twice. xruns: the server's own count of late cycles during the run.")
    print(f"{'layout':<17}{'loop':<9}{'delay':>6}{'share':>8}{'range':>10}"
          f"{'dropped':>9}{'repeated':>10}{'xruns':>7}")
    with JackServer() as server:
        env = server.environment()
        for inside in ("in_int", "in_non"):
            for outside in ("out_int", "out_non"):
                rows = {}
                for loop in ("minimal", "wire"):
                    rows[loop] = loop_once(build, env, loop, inside, outside, seconds)
                for loop, r in rows.items():
                    share = float(r["delay_usual_share"]) * 100
                    span = f"{r['delay_min']}-{r['delay_max']}"
                    print(f"{inside + '/' + outside:<17}{loop:<9}{r['delay_usual']:>6}"
                          f"{share:>7.1f}%{span:>10}{buffers(r['dropped_frames']):>9g}"
                          f"{buffers(r['repeated_frames']):>10g}{r['xruns']:>7}")
                w, m = rows["wire"], rows["minimal"]
                delay = int(w["delay_usual"]) / int(m["delay_usual"])
                lost_w = buffers(w["dropped_frames"]) + buffers(w["repeated_frames"])
                lost_m = buffers(m["dropped_frames"]) + buffers(m["repeated_frames"])
                lost = f"{lost_w / lost_m:.2f}x" if lost_m else ("1.00x" if not lost_w else "inf")
                print(f"{'':<17}{'ratio':<9}{delay:>5.2f}x  delay; {lost} dropped+repeated; "
                      f"added delay {int(w['delay_usual']) - int(m['delay_usual'])} frames")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--only", default="wire,startup,loop")
    parser.add_argument("--loop-seconds", type=float, default=30.0)
    parser.add_argument("--startup-runs", type=int, default=15)
    args = parser.parse_args()
    parts = args.only.split(",")
    print(f"machine: {machine()}")
    print(f"date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}")
    if "wire" in parts:
        run_wire(args.build)
    if "startup" in parts:
        run_startup(args.build, args.startup_runs)
    if "loop" in parts:
        run_loop(args.build, args.loop_seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
