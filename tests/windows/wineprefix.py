# SPDX-License-Identifier: MIT
"""A fresh Wine prefix in a virtual X display, for the checks that try the
Windows program as a user gets it (check-zip, check-installer).

    with FreshPrefix(tmp) as wine:
        wine.start(["wine", "tandemo.exe"], cwd=folder)
        window = wine.wait_window("Tandemo - test PortAudio I/O", program)

The prefix lives in tmp/wine; on leaving, every Wine process of it and the
X server are stopped.
"""

import os
import re
import signal
import subprocess
import time


def run(args, timeout=60, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


def start_xvfb():
    """An X server on a display number of its own: (process, ":N")."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = f.readline().strip()
    return xvfb, f":{display}"


class FreshPrefix:
    def __init__(self, tmp):
        self.prefix = os.path.join(tmp, "wine")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
        self.env.pop("DISPLAY", None)
        self.xvfb = None
        self.started = []

    def __enter__(self):
        self.xvfb, self.env["DISPLAY"] = start_xvfb()
        try:
            # No Mono or Gecko: nothing here needs them, and their installers
            # ask. A first boot takes minutes on a busy machine.
            run(["wineboot", "-i"], env=self.env, timeout=400)
            self.wait_idle(400)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in self.started:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, capture_output=True)
        os.killpg(self.xvfb.pid, signal.SIGKILL)
        self.xvfb.wait()

    def wait_idle(self, timeout=180):
        """Waits until no program of the prefix runs any more."""
        run(["wineserver", "-w"], env=self.env, timeout=timeout)

    def wine(self, args, timeout=180, **kw):
        return run(["wine"] + args, env=self.env, timeout=timeout, **kw)

    def start(self, args, **kw):
        process = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True, **kw)
        self.started.append(process)
        return process

    def stop(self, process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()

    def path(self, windows_path):
        """The Unix path of a path on the prefix's drive C:."""
        drive, rest = windows_path.split(":", 1)
        assert drive.upper() == "C", windows_path
        return os.path.join(self.prefix, "drive_c", *rest.strip("\\").split("\\"))

    def find_window(self, title):
        tree = run(["xwininfo", "-root", "-tree"], env=self.env).stdout
        for line in tree.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "(.*)":', line)
            if m and m.group(2) == title:
                return m.group(1)
        return None

    def wait_window(self, title, process, timeout=90):
        """The X window titled title, once process has mapped it; None when
        it has not within timeout or has ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and process.poll() is None:
            window = self.find_window(title)
            if window is not None:
                return window
            time.sleep(1)
        return None
